/* "Ordenar por nome" of the lists whose order is the result's: names in
   the order a Brazilian reader expects, numbers by their value (capítulo 2
   before capítulo 10), accents and letter case aside. Dragging and the
   move buttons go on working on the sorted list. */
import {el} from './dom.js';

const colador = new Intl.Collator('pt-BR', {numeric: true, sensitivity: 'base'});

export function compararNomes(a, b) {
  return colador.compare(a, b);
}

// The button that sorts lista (a ListaArquivos) and says so in its live
// region.
export function botaoOrdenar(lista) {
  const botao = el('button', {type: 'button', class: 'botao botao-discreto', text: 'Ordenar por nome'});
  botao.addEventListener('click', function() {
    lista.ordenar((a, b) => compararNomes(a.nome, b.nome));
    const primeiro = lista.todos()[0];
    lista.anunciar('Lista ordenada por nome.' + (primeiro ? ' Primeiro: ' + primeiro.nome + '.' : ''));
  });
  return botao;
}
