/* Thumbnails of chosen files, for the lists that show them. An image shows
   itself; a file the browser cannot draw (TIFF in most browsers) shows its
   format's name instead. Each list item that has a thumbnail holds it from
   prepararMiniatura to liberarMiniatura. */
import {el} from './dom.js';

export function prepararMiniatura(item) {
  item.url = URL.createObjectURL(item.arquivo);
}

export function liberarMiniatura(item) {
  if (item.url) URL.revokeObjectURL(item.url);
  item.url = null;
}

// The thumbnail's frame, made anew each time the list is drawn.
export function quadroDaMiniatura(item) {
  const quadro = el('span', {class: 'miniatura'});
  const imagem = el('img', {src: item.url, alt: '', decoding: 'async', loading: 'lazy'});
  imagem.addEventListener('error', function() {
    const ponto = item.nome.lastIndexOf('.');
    quadro.replaceChildren(ponto >= 0 ? item.nome.slice(ponto + 1).toUpperCase() : '?');
  });
  quadro.append(imagem);
  return quadro;
}
