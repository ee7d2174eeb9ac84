/* Small helpers of every page: building an element or an icon, writing a
   size. */

const MB = 1024 * 1024;
const numero = new Intl.NumberFormat('pt-BR', {maximumFractionDigits: 1});

export function formatarTamanho(bytes) {
  if (bytes < 1024) return bytes + (bytes === 1 ? ' byte' : ' bytes');
  const kb = bytes / 1024;
  if (kb < 1024) return numero.format(kb) + ' KB';
  return numero.format(kb / 1024) + ' MB';
}

// A limit in whole MB, as the pages write it: 50 for 52428800.
export function megabytes(bytes) {
  return Math.round(bytes / MB);
}

// el("p", { class: "x", "data-id": 3 }, "texto", outroNo)
export function el(tag, atributos, ...filhos) {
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
}

// An SVG icon of 24 x 24 units drawn with the strokes `caminhos`, hidden
// from screen readers (the text beside it says what it means).
export function icone(classe, ...caminhos) {
  const NS = 'http://www.w3.org/2000/svg';
  const figura = document.createElementNS(NS, 'svg');
  figura.setAttribute('viewBox', '0 0 24 24');
  figura.setAttribute('class', classe);
  figura.setAttribute('aria-hidden', 'true');
  for (const d of caminhos) {
    const caminho = document.createElementNS(NS, 'path');
    caminho.setAttribute('d', d);
    figura.append(caminho);
  }
  return figura;
}
