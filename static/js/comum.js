/* The controls that every page shares: the current place in the navigation,
   showing a typed password, signing out and ending the program, and files
   dropped where no drop zone takes them. */
import {estaOcupado} from './estado.js';
import {esquecerSessao, lembrarSessao} from './sessao.js';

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
    link.addEventListener('click', esquecerSessao);
  }
  for (const link of document.querySelectorAll('[data-encerrar]')) {
    link.addEventListener('click', function(evento) {
      if (estaOcupado() &&
          !confirm('Um arquivo ainda está sendo processado. Encerrar o Velmora mesmo assim?')) {
        evento.preventDefault();
      }
    });
  }
}

// For the body shown now; again for a body swapped in.
export function iniciarComum() {
  marcarNavegacao();
  lembrarSessao();
  ligarMostrarSenha();
  ligarSaidas();
}

// Files dropped outside a drop zone would make the window open them and
// leave the program's pages; refuse such drops everywhere. Once per window.
export function recusarArquivosForaDasZonas() {
  for (const tipo of ['dragover', 'drop']) {
    window.addEventListener(tipo, function(evento) {
      if (evento.defaultPrevented) return;
      if (evento.dataTransfer && Array.from(evento.dataTransfer.types).includes('Files')) {
        evento.preventDefault();
        if (tipo === 'dragover') evento.dataTransfer.dropEffect = 'none';
      }
    });
  }
}
