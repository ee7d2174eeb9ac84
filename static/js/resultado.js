/* The result panel of a tool form ([data-resultado]): "Pronto!" with the
   name of the download that started and a way to open the output folder,
   the files the result left out, where the copy with the date and time
   went, and a link to download it again. */
import {botaoAbrirPasta} from './abrir_pasta.js';
import {el} from './dom.js';

// "2 arquivos ficaram de fora: contrato.pdf (protegido por senha), ..."
function textoDeixadosDeFora(lista) {
  if (!lista.length) return '';
  const cabeca = lista.length === 1 ? '1 arquivo ficou de fora: ' :
                                      lista.length + ' arquivos ficaram de fora: ';
  return cabeca + lista.map((item) => item.nome + ' (' + item.motivo + ')').join(', ');
}

// Starts the download of blob under nome and gives its object URL, which
// stays valid so that the page can offer the file again.
function salvarArquivo(blob, nome) {
  const url = URL.createObjectURL(blob);
  const link = el('a', {href: url, download: nome, hidden: true});
  document.body.append(link);
  link.click();
  link.remove();
  return url;
}

export class PainelDeResultado {
  constructor(elemento) {
    this.elemento = elemento;
    this.url = null;  // of the last result, while it can be downloaded again
  }

  limpar() {
    this.elemento.replaceChildren();
  }

  // deFora: [{nome, motivo}], the files the result left out; copia: the
  // time-stamped copy's file name.
  mostrar(blob, nome, deFora, copia) {
    if (this.url) URL.revokeObjectURL(this.url);
    this.url = salvarArquivo(blob, nome);
    const pasta = document.querySelector('[data-pasta]');
    const baixar = el('a', {href: this.url, download: nome, text: 'Baixar de novo'});
    const foraDoResultado = textoDeixadosDeFora(deFora);
    // replaceChildren would write a null out as the text "null".
    const situacao = el('p', {class: 'resultado-pasta', 'data-situacao-pasta': true});
    const partes = [
      el('div', {class: 'resultado-cabeca'},
         el('p', {class: 'resultado-titulo', text: 'Pronto! O download de “' + nome + '” começou.'}),
         pasta ? botaoAbrirPasta(copia, situacao) : null),
      foraDoResultado ?
          el('p', {class: 'resultado-fora', 'data-fora': true, text: foraDoResultado}) :
          null,
      pasta ? el('p', {}, 'Uma cópia com a data e a hora no nome foi salva em ',
                 el('code', {class: 'caminho', text: pasta.dataset.pasta}), '.') :
              null,
      el('p', {}, baixar),
      situacao,
    ];
    this.elemento.replaceChildren(...partes.filter(Boolean));
  }
}
