/* What every page shares: small helpers, the messages area, the keep-alive
   and internet indicator, and the way back to the sign-in page when the
   session has ended. Pages are plain classic scripts under one namespace,
   so that a page swapped in by a tool answer can run the same set-up again. */
(function() {
'use strict';
const V = (window.Velmora = window.Velmora || {});

// The program ends itself after an hour without requests; a call every few
// minutes keeps it running for as long as a page is open.
const INTERVALO_KEEPALIVE_MS = 4 * 60 * 1000;
const INTERVALO_STATUS_MS = 2 * 60 * 1000;
// Set while a signed-in page is open; found again by the sign-in page, it
// means the session ended without the user signing out.
const CHAVE_SESSAO = 'velmora.sessao';

const numero = new Intl.NumberFormat('pt-BR', {maximumFractionDigits: 1});

V.formatarTamanho = function(bytes) {
  if (bytes < 1024) return bytes + (bytes === 1 ? ' byte' : ' bytes');
  const kb = bytes / 1024;
  if (kb < 1024) return numero.format(kb) + ' KB';
  return numero.format(kb / 1024) + ' MB';
};

// el("p", { class: "x", "data-id": 3 }, "texto", outroNo)
V.el = function(tag, atributos, ...filhos) {
  const no = document.createElement(tag);
  for (const [nome, valor] of Object.entries(atributos || {})) {
    if (valor === false || valor === null || valor === undefined) continue;
    if (nome === 'text')
      no.textContent = valor;
    else
      no.setAttribute(nome, valor === true ? '' : String(valor));
  }
  for (const filho of filhos) {
    if (filho !== null && filho !== undefined) no.append(filho);
  }
  return no;
};

V.pagina = function() {
  return document.body.dataset.pagina || '';
};

V.paginaAutenticada = function() {
  const pagina = V.pagina();
  return pagina !== 'login' && pagina !== 'encerrar';
};

V.limparAvisos = function() {
  const area = document.querySelector('[data-avisos]');
  if (area) area.replaceChildren();
};

// tipo: "erro", "ok" or "info". Errors are announced at once.
V.avisar = function(tipo, texto) {
  const area = document.querySelector('[data-avisos]');
  if (!area) return null;
  const aviso = V.el('p', {
    class: 'aviso aviso-' + tipo,
    role: tipo === 'erro' ? 'alert' : 'status',
    text: texto,
  });
  area.append(aviso);
  return aviso;
};

V.voltarParaEntrada = function() {
  location.assign('/login');
};

// A JSON call that does not follow redirects: the only redirect these
// routes give is the one to /login when the session has just expired.
V.consultar = async function(caminho) {
  const resposta = await fetch(caminho, {
    redirect: 'manual',
    cache: 'no-store',
    credentials: 'same-origin',
  });
  if (resposta.type === 'opaqueredirect' || (resposta.status >= 300 && resposta.status < 400)) {
    return {redirecionado: true, dados: null};
  }
  if (!resposta.ok) throw new Error('status ' + resposta.status);
  return {redirecionado: false, dados: await resposta.json()};
};

const TEXTOS_CONEXAO = {
  verificando: 'Verificando a internet…',
  online: 'Internet conectada',
  offline: 'Sem internet',
  'sem-programa': 'Velmora não responde',
};
let estadoConexao = 'verificando';

function mostrarConexao() {
  for (const selo of document.querySelectorAll('[data-conexao]')) {
    selo.hidden = false;
    selo.dataset.estado = estadoConexao;
    const texto = selo.querySelector('[data-conexao-texto]');
    if (texto) texto.textContent = TEXTOS_CONEXAO[estadoConexao];
  }
}

function sessaoTerminou(redirecionado) {
  if (redirecionado && V.paginaAutenticada()) {
    V.voltarParaEntrada();
    return true;
  }
  return false;
}

async function manterVivo() {
  try {
    const {redirecionado} = await V.consultar('/keepalive');
    sessaoTerminou(redirecionado);
  } catch (e) {
    estadoConexao = 'sem-programa';
    mostrarConexao();
  }
}

async function verificarInternet() {
  try {
    const {redirecionado, dados} = await V.consultar('/status');
    if (sessaoTerminou(redirecionado)) return;
    if (dados) estadoConexao = dados.online ? 'online' : 'offline';
  } catch (e) {
    estadoConexao = 'sem-programa';
  }
  mostrarConexao();
}

// Timers live on the window, which outlives a swapped page: start them once.
let vigiando = false;
V.vigiar = function() {
  mostrarConexao();
  if (vigiando || V.pagina() === 'encerrar') return;
  vigiando = true;
  verificarInternet();
  setInterval(manterVivo, INTERVALO_KEEPALIVE_MS);
  setInterval(verificarInternet, INTERVALO_STATUS_MS);
  window.addEventListener('online', verificarInternet);
  window.addEventListener('offline', verificarInternet);
};

function lembrarSessao() {
  try {
    if (V.paginaAutenticada()) {
      sessionStorage.setItem(CHAVE_SESSAO, '1');
    } else if (V.pagina() === 'login' && sessionStorage.getItem(CHAVE_SESSAO)) {
      sessionStorage.removeItem(CHAVE_SESSAO);
      V.avisar('info', 'Sua sessão terminou. Entre novamente para continuar.');
    }
  } catch (e) {
    // Storage can be switched off; the page works without the notice.
  }
}

function marcarNavegacao() {
  for (const link of document.querySelectorAll('.navegacao a')) {
    if (link.getAttribute('href') === location.pathname) link.setAttribute('aria-current', 'page');
  }
}

function ligarMostrarSenha() {
  for (const botao of document.querySelectorAll('[data-mostrar-senha]')) {
    const campo = document.getElementById(botao.dataset.mostrarSenha);
    if (!campo) continue;
    botao.hidden = false;
    botao.addEventListener('click', function() {
      const mostrar = campo.type === 'password';
      campo.type = mostrar ? 'text' : 'password';
      botao.setAttribute('aria-pressed', String(mostrar));
      botao.textContent = mostrar ? 'Ocultar' : 'Mostrar';
    });
  }
}

function ligarSaidas() {
  for (const link of document.querySelectorAll('[data-sair]')) {
    link.addEventListener('click', function() {
      try {
        sessionStorage.removeItem(CHAVE_SESSAO);
      } catch (e) {
        // Nothing to forget when storage is off.
      }
    });
  }
  for (const link of document.querySelectorAll('[data-encerrar]')) {
    link.addEventListener('click', function(evento) {
      if (V.ocupado &&
          !confirm('Um arquivo ainda está sendo processado. Encerrar o Velmora mesmo assim?')) {
        evento.preventDefault();
      }
    });
  }
}

V.iniciarComum = function() {
  marcarNavegacao();
  lembrarSessao();
  ligarMostrarSenha();
  ligarSaidas();
};

// Files dropped outside a drop zone would make the window open them and
// leave the program's pages; refuse such drops everywhere.
for (const tipo of ['dragover', 'drop']) {
  window.addEventListener(tipo, function(evento) {
    if (evento.defaultPrevented) return;
    if (evento.dataTransfer && Array.from(evento.dataTransfer.types).includes('Files')) {
      evento.preventDefault();
      if (tipo === 'dragover') evento.dataTransfer.dropEffect = 'none';
    }
  });
}
})();
