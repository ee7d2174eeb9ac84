/* Thumbnails of chosen images, for the lists that show them. An image shows
   itself; one the browser cannot draw (TIFF, and BMP where it fails) shows
   a neutral picture and its format's name instead of a broken image. Each
   list item that has a thumbnail holds it from prepararMiniatura to
   liberarMiniatura. PDFs have theirs in previa_pdf.js. */
import {el, icone} from './dom.js';

export function prepararMiniatura(item) {
  item.url = URL.createObjectURL(item.arquivo);
}

export function liberarMiniatura(item) {
  if (item.url) URL.revokeObjectURL(item.url);
  item.url = null;
}

// A picture frame with a hill and a sun.
function iconeDeImagem() {
  return icone('miniatura-icone', 'M4 5h16v14H4z', 'M4 16l5-5 4 4 2-2 5 5', 'M15.5 9.5h.01');
}

// The thumbnail's frame, made anew each time the list is drawn.
export function quadroDaMiniatura(item) {
  const quadro = el('span', {class: 'miniatura'});
  const imagem =
      el('img', {src: item.url, alt: 'Imagem ' + item.nome, decoding: 'async', loading: 'lazy'});
  imagem.addEventListener('error', function() {
    const ponto = item.nome.lastIndexOf('.');
    const formato = ponto >= 0 ? item.nome.slice(ponto + 1).toUpperCase() : '?';
    quadro.classList.add('miniatura-sem-imagem');
    quadro.setAttribute('role', 'img');
    quadro.setAttribute(
        'aria-label', 'Imagem ' + item.nome + ': sem prévia (' + formato + ')');
    quadro.replaceChildren(iconeDeImagem(), el('span', {class: 'miniatura-formato', text: formato}));
  });
  quadro.append(imagem);
  return quadro;
}
