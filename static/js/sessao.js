/* The sign-in as the pages see it: the way back to the sign-in page when the
   session has ended under an open page, and the notice that says so there. */
import {avisar} from './avisos.js';
import {paginaAtual, paginaAutenticada} from './estado.js';

// Set while a signed-in page is open; found again by the sign-in page, it
// means the session ended without the user signing out.
const CHAVE_SESSAO = 'velmora.sessao';

export function voltarParaEntrada() {
  location.assign('/login');
}

// For a call that the program answered with a redirect: on a signed-in page
// that means the session has ended, and the page goes to the sign-in.
// Gives whether it did.
export function sessaoTerminou(redirecionado) {
  if (redirecionado && paginaAutenticada()) {
    voltarParaEntrada();
    return true;
  }
  return false;
}

export function lembrarSessao() {
  try {
    if (paginaAutenticada()) {
      sessionStorage.setItem(CHAVE_SESSAO, '1');
    } else if (paginaAtual() === 'login' && sessionStorage.getItem(CHAVE_SESSAO)) {
      sessionStorage.removeItem(CHAVE_SESSAO);
      avisar('info', 'Sua sessão terminou. Entre novamente para continuar.');
    }
  } catch (e) {
    // Storage can be switched off; the page works without the notice.
  }
}

// Signing out on purpose: the sign-in page that follows says nothing.
export function esquecerSessao() {
  try {
    sessionStorage.removeItem(CHAVE_SESSAO);
  } catch (e) {
    // Nothing to forget when storage is off.
  }
}
