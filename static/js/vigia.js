/* The keep-alive and the internet indicator: while a page is open it keeps
   the program running and shows whether there is internet, and a call that
   meets an ended session takes the page to the sign-in. */
import {paginaAtual} from './estado.js';
import {sessaoTerminou} from './sessao.js';

// The program ends itself after an hour without requests; a call every few
// minutes keeps it running for as long as a page is open.
const INTERVALO_KEEPALIVE_MS = 4 * 60 * 1000;
const INTERVALO_STATUS_MS = 2 * 60 * 1000;

const TEXTOS_CONEXAO = {
  verificando: 'Verificando a internet…',
  online: 'Internet conectada',
  offline: 'Sem internet',
  'sem-programa': 'Velmora não responde',
};
let estadoConexao = 'verificando';

// A JSON call that does not follow redirects: the only redirect these
// routes give is the one to /login when the session has just expired.
async function consultar(caminho) {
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
}

function mostrarConexao() {
  for (const selo of document.querySelectorAll('[data-conexao]')) {
    selo.hidden = false;
    selo.dataset.estado = estadoConexao;
    const texto = selo.querySelector('[data-conexao-texto]');
    if (texto) texto.textContent = TEXTOS_CONEXAO[estadoConexao];
  }
}

async function manterVivo() {
  try {
    const {redirecionado} = await consultar('/keepalive');
    sessaoTerminou(redirecionado);
  } catch (e) {
    estadoConexao = 'sem-programa';
    mostrarConexao();
  }
}

async function verificarInternet() {
  try {
    const {redirecionado, dados} = await consultar('/status');
    if (sessaoTerminou(redirecionado)) return;
    if (dados) estadoConexao = dados.online ? 'online' : 'offline';
  } catch (e) {
    estadoConexao = 'sem-programa';
  }
  mostrarConexao();
}

// Timers live on the window, which outlives a swapped page: they start once,
// and each page set-up only shows the state known so far.
let vigiando = false;

export function vigiar() {
  mostrarConexao();
  if (vigiando || paginaAtual() === 'encerrar') return;
  vigiando = true;
  verificarInternet();
  setInterval(manterVivo, INTERVALO_KEEPALIVE_MS);
  setInterval(verificarInternet, INTERVALO_STATUS_MS);
  window.addEventListener('online', verificarInternet);
  window.addEventListener('offline', verificarInternet);
}
