/* The merge page's strip of the pages of the PDF to come ([data-faixa]):
   every page of the listed files, in the list's order, without the files
   that will be left out. It follows the list as files come, go and move;
   each page is a frame of previa_pdf.js, drawn once it scrolls into view,
   so fifty files of twenty pages cost a thousand empty frames and the few
   pictures on show. */
import {textoDePaginas} from './previa_pdf.js';

// Files whose pages are not in the result: those PDF.js found encrypted,
// which the program leaves out, and those it could not read yet.
function entraNoResultado(item) {
  return item.pdf && item.pdf.estado === 'pronto' && !item.pdf.protegido;
}

export class FaixaDePaginas {
  constructor(elemento, previas) {
    this.elemento = elemento;
    this.paginas = elemento.querySelector('[data-faixa-paginas]');
    this.total = elemento.querySelector('[data-faixa-total]');
    this.previas = previas;
    this.itens = [];
    this.pedido = 0;
    // Each page's place in the strip, by item and page number; kept while
    // its item is in the list, so that a move only moves elements.
    this.lugares = new Map();
  }

  // itens: the list's items in order. Drawn at the next frame, once for any
  // number of changes within it, so that dragging never waits for the strip.
  atualizar(itens) {
    this.itens = itens;
    if (this.pedido) return;
    this.pedido = requestAnimationFrame(() => {
      this.pedido = 0;
      this.desenhar();
    });
  }

  lugar(item, n) {
    let porPagina = this.lugares.get(item);
    if (!porPagina) this.lugares.set(item, (porPagina = new Map()));
    let lugar = porPagina.get(n);
    if (!lugar) {
      const numero = document.createElement('span');
      numero.className = 'faixa-numero';
      numero.setAttribute('aria-hidden', 'true');
      lugar = document.createElement('li');
      lugar.className = 'faixa-pagina';
      lugar.title = item.nome + ', página ' + n;
      lugar.append(this.previas.quadro(item, n, 'previa-faixa'), numero);
      porPagina.set(n, lugar);
    }
    return lugar;
  }

  desenhar() {
    const presentes = new Set(this.itens);
    for (const item of this.lugares.keys()) {
      if (!presentes.has(item)) this.lugares.delete(item);
    }
    const lugares = [];
    for (const item of this.itens) {
      if (!entraNoResultado(item)) continue;
      for (let n = 1; n <= item.pdf.paginas; n++) lugares.push(this.lugar(item, n));
    }
    lugares.forEach((lugar, i) => (lugar.lastChild.textContent = String(i + 1)));
    this.paginas.replaceChildren(...lugares);
    this.total.textContent = lugares.length ? '(' + textoDePaginas(lugares.length) + ')' : '';
    this.elemento.hidden = lugares.length === 0;
  }
}
