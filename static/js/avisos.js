/* The messages area of a page (#avisos): the program's own messages arrive
   in it with the page, and the page's scripts add theirs. */
import {el} from './dom.js';

export function limparAvisos() {
  const area = document.querySelector('[data-avisos]');
  if (area) area.replaceChildren();
}

// tipo: "erro", "ok" or "info". Errors are announced at once. Gives the
// message, or null on a page without a messages area.
export function avisar(tipo, texto) {
  const area = document.querySelector('[data-avisos]');
  if (!area) return null;
  const aviso = el('p', {
    class: 'aviso aviso-' + tipo,
    role: tipo === 'erro' ? 'alert' : 'status',
    text: texto,
  });
  area.append(aviso);
  return aviso;
}
