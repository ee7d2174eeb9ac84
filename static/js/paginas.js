/* The pages' script, loaded by every page as its one module (the others are
   imported from here, one per concern, and nothing is global). It sets up
   whichever page is shown, on load and again when a tool answer swaps in
   another page. Without scripts the pages work as plain forms. */
import {iniciarComum, recusarArquivosForaDasZonas} from './comum.js';
import {iniciarConfiguracao} from './configuracao.js';
import {iniciarEntrada} from './entrada.js';
import {paginaAtual} from './estado.js';
import {iniciarFerramenta} from './ferramenta.js';
import {vigiar} from './vigia.js';

function iniciarPagina() {
  iniciarComum();
  const pagina = paginaAtual();
  if (pagina === 'login') iniciarEntrada();
  if (pagina === 'config') iniciarConfiguracao();
  for (const form of document.querySelectorAll('[data-ferramenta]'))
    iniciarFerramenta(form, iniciarPagina);
  vigiar();
}

// Coming back with the Back button must not show the sign-in or the folder
// dialog still waiting: the page comes fresh from the program instead.
window.addEventListener('pageshow', function(evento) {
  if (evento.persisted && (paginaAtual() === 'login' || paginaAtual() === 'config'))
    location.reload();
});

recusarArquivosForaDasZonas();
iniciarPagina();
