/* The merge page's strip of the pages of the PDF to come ([data-faixa]):
   every page of the listed files, in the list's order, without the files
   that will be left out. It follows the list as files come, go and move.

   The strip holds elements only for the pages in view and a few beside
   them, with spacers for the rest, so a result of fifty thousand pages
   costs what one of fifty does; each page is a frame of previa_pdf.js,
   drawn once it is in view. */
import {textoDePaginas} from './previa_pdf.js';

// Pages laid out beyond either edge of the view, so that a scroll shows
// frames already there.
const MARGEM = 12;
// Page elements kept for pages out of view, at most; past that those out
// of view go, pictures and all, and are made again when they come back.
const GUARDADOS = 400;
const CLASSE = 'previa-faixa';


function espacador() {
  const li = document.createElement('li');
  li.className = 'faixa-espaco';
  li.setAttribute('aria-hidden', 'true');
  return li;
}

export class FaixaDePaginas {
  // entra(item): whether the program takes the file as the form is filled
  // in now (an encrypted one that the password typed does not open is left
  // out). Files PDF.js has not read yet, or could not, are not shown.
  constructor(elemento, previas, entra) {
    this.entra = (item) => item.pdf && item.pdf.estado === 'pronto' && entra(item);
    this.elemento = elemento;
    this.paginas = elemento.querySelector('[data-faixa-paginas]');
    this.total = elemento.querySelector('[data-faixa-total]');
    this.previas = previas;
    this.itens = [];
    this.entradas = [];  // [item, page number] of every page of the result, in order
    this.pedido = 0;
    this.passo = 0;  // the width of one page and the gap after it, once measured
    this.antes = espacador();
    this.depois = espacador();
    // The page elements made, by item and page number.
    this.lugares = new Map();
    this.guardados = 0;
    this.paginas.addEventListener('scroll', () => this.pedirDesenho(), {passive: true});
    window.addEventListener('resize', () => this.pedirDesenho(), {passive: true});
  }

  // itens: the list's items in order. Drawn at the next frame, once for any
  // number of changes within it, so that dragging never waits for the strip.
  atualizar(itens) {
    this.itens = itens;
    this.entradas = null;
    this.pedirDesenho();
  }

  pedirDesenho() {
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
      lugar.append(this.previas.quadro(item, n, CLASSE), numero);
      porPagina.set(n, lugar);
      this.guardados++;
    }
    return lugar;
  }

  // Lets go of the page elements out of view once too many are kept, and
  // of those of items no longer listed.
  soltar(emVista) {
    const presentes = new Set(this.itens);
    for (const [item, porPagina] of this.lugares) {
      const sai = !presentes.has(item);
      if (!sai && this.guardados <= GUARDADOS) continue;
      for (const [n, lugar] of porPagina) {
        if (!sai && emVista.has(lugar)) continue;
        porPagina.delete(n);
        this.guardados--;
        if (!sai) this.previas.soltarQuadro(item, n, CLASSE);
      }
      if (porPagina.size === 0) this.lugares.delete(item);
    }
  }

  desenhar() {
    if (!this.entradas) {
      this.entradas = [];
      for (const item of this.itens) {
        if (!this.entra(item)) continue;
        for (let n = 1; n <= item.pdf.paginas; n++) this.entradas.push([item, n]);
      }
      const total = this.entradas.length;
      this.total.textContent = total ? '(' + textoDePaginas(total) + ')' : '';
      this.elemento.hidden = total === 0;
    }
    const total = this.entradas.length;
    const passo = this.passo || 80;
    const inicio = Math.max(0, Math.floor(this.paginas.scrollLeft / passo) - MARGEM);
    const fim = Math.min(
        total, Math.ceil((this.paginas.scrollLeft + (this.paginas.clientWidth || 1200)) / passo) + MARGEM);
    const lugares = [];
    for (let i = inicio; i < fim; i++) {
      const [item, n] = this.entradas[i];
      const lugar = this.lugar(item, n);
      lugar.lastChild.textContent = String(i + 1);
      lugares.push(lugar);
    }
    // The spacers stand for the pages not laid out, the gap after each included.
    const lacuna = parseFloat(getComputedStyle(this.paginas).columnGap) || 0;
    this.antes.style.width = Math.max(0, inicio * passo - lacuna) + 'px';
    this.depois.style.width = Math.max(0, (total - fim) * passo - lacuna) + 'px';
    this.paginas.replaceChildren(
        ...(inicio > 0 ? [this.antes] : []), ...lugares, ...(fim < total ? [this.depois] : []));
    this.soltar(new Set(lugares));
    if (!this.passo && lugares.length >= 2) {
      this.passo = lugares[1].offsetLeft - lugares[0].offsetLeft;
      if (this.passo > 0 && this.passo !== passo) this.pedirDesenho();
    }
  }
}
