/* The list of chosen files of a tool page, in the order they will be sent.
   The form is built from this list, never from the file input, so removals
   and the order the user set are what the program receives. Items can be
   reordered by dragging and by the move buttons; images get thumbnails,
   PDFs the previews of previa_pdf.js. */
import {el, formatarTamanho} from './dom.js';
import {liberarMiniatura, prepararMiniatura, quadroDaMiniatura} from './miniaturas.js';

const TIPO_ARRASTO = 'application/x-velmora-item';

// "relatorio.pdf" taken already -> "relatorio (2).pdf". The merge order is
// matched on the names sent, so two files must never share one.
function nomeLivre(nome, usados) {
  if (!usados.has(nome)) return nome;
  const ponto = nome.lastIndexOf('.');
  const base = ponto > 0 ? nome.slice(0, ponto) : nome;
  const extensao = ponto > 0 ? nome.slice(ponto) : '';
  for (let n = 2;; n++) {
    const candidato = base + ' (' + n + ')' + extensao;
    if (!usados.has(candidato)) return candidato;
  }
}

export class ListaArquivos {
  // opcoes: { ordenavel, miniaturas, previas (a PreviasPdf, for PDFs), nomesUnicos,
  //           aoMudar(lista), anuncio (element) }
  constructor(elemento, opcoes) {
    this.elemento = elemento;
    this.opcoes = opcoes;
    this.itens = [];
    this.proximoId = 1;
    this.arrastado = null;
    elemento.addEventListener('click', (evento) => this.aoClicar(evento));
    if (opcoes.ordenavel) this.ligarArrasto();
  }

  get tamanho() {
    return this.itens.length;
  }

  get bytes() {
    return this.itens.reduce((soma, item) => soma + item.arquivo.size, 0);
  }

  // Items in order: { id, arquivo (File), nome (the name to send) }.
  todos() {
    return this.itens.slice();
  }

  adicionar(arquivo) {
    const usados = new Set(this.itens.map((item) => item.nome));
    const nome = this.opcoes.nomesUnicos ? nomeLivre(arquivo.name, usados) : arquivo.name;
    const item = {id: this.proximoId++, arquivo: arquivo, nome: nome};
    if (this.opcoes.miniaturas) prepararMiniatura(item);
    if (this.opcoes.previas) this.opcoes.previas.preparar(item);
    this.itens.push(item);
  }

  remover(id) {
    const indice = this.itens.findIndex((item) => item.id === id);
    if (indice < 0) return;
    const [item] = this.itens.splice(indice, 1);
    this.liberar(item);
    this.anunciar(item.nome + ' removido. ' + this.contagem());
    this.desenhar();
    const vizinho =
        this.elemento.querySelectorAll('.item')[Math.min(indice, this.itens.length - 1)];
    const foco = vizinho && vizinho.querySelector('[data-acao="remover"]');
    if (foco) foco.focus();
  }

  liberar(item) {
    liberarMiniatura(item);
    if (this.opcoes.previas) this.opcoes.previas.liberar(item);
  }

  limpar() {
    for (const item of this.itens) this.liberar(item);
    this.itens = [];
    this.desenhar();
  }

  // Puts the items in the order of comparar(a, b) (stable: equal items keep
  // theirs).
  ordenar(comparar) {
    this.itens.sort(comparar);
    this.desenhar();
  }

  // Moves item id to position destino (0-based, counted after removal).
  moverPara(id, destino, acaoEmFoco) {
    const indice = this.itens.findIndex((item) => item.id === id);
    if (indice < 0) return;
    destino = Math.max(0, Math.min(destino, this.itens.length - 1));
    if (destino === indice) return;
    const [item] = this.itens.splice(indice, 1);
    this.itens.splice(destino, 0, item);
    this.desenhar();
    this.anunciar(item.nome + ': posição ' + (destino + 1) + ' de ' + this.itens.length + '.');
    if (acaoEmFoco) this.focar(id, acaoEmFoco);
  }

  focar(id, acao) {
    const linha = this.elemento.querySelector('.item[data-id="' + id + '"]');
    if (!linha) return;
    let botao = linha.querySelector('[data-acao="' + acao + '"]');
    // At either end the arrow just used is off; keep the focus on the item.
    if (!botao || botao.disabled) botao = linha.querySelector('[data-acao]:not(:disabled)');
    if (botao) botao.focus();
  }

  contagem() {
    const n = this.itens.length;
    return n === 1 ? '1 arquivo na lista.' : n + ' arquivos na lista.';
  }

  anunciar(texto) {
    if (this.opcoes.anuncio) this.opcoes.anuncio.textContent = texto;
  }

  aoClicar(evento) {
    const botao = evento.target.closest('[data-acao]');
    if (!botao || !this.elemento.contains(botao)) return;
    const id = Number(botao.closest('.item').dataset.id);
    const indice = this.itens.findIndex((item) => item.id === id);
    const acao = botao.dataset.acao;
    if (acao === 'remover')
      this.remover(id);
    else if (acao === 'subir')
      this.moverPara(id, indice - 1, acao);
    else if (acao === 'descer')
      this.moverPara(id, indice + 1, acao);
  }

  botao(acao, texto, rotulo, desligado, extra) {
    return el('button', {
      type: 'button',
      class: 'botao-icone' + (extra ? ' ' + extra : ''),
      'data-acao': acao,
      'aria-label': rotulo,
      title: rotulo,
      disabled: desligado,
      text: texto,
    });
  }

  desenharItem(item, indice) {
    const {ordenavel, miniaturas} = this.opcoes;
    const ultimo = indice === this.itens.length - 1;
    const nome = el('span', {class: 'item-nome', title: item.nome, text: item.nome});
    const tamanho = el('span', {
      class: 'item-tamanho',
      text: formatarTamanho(item.arquivo.size),
    });
    const botoes = el('span', {class: 'item-botoes'});
    if (ordenavel) {
      const [antes, depois] = miniaturas ?
          [
            ['←', 'Mover ' + item.nome + ' para antes'],
            ['→', 'Mover ' + item.nome + ' para depois']
          ] :
          [['↑', 'Mover ' + item.nome + ' para cima'], ['↓', 'Mover ' + item.nome + ' para baixo']];
      botoes.append(
          this.botao('subir', antes[0], antes[1], indice === 0),
          this.botao('descer', depois[0], depois[1], ultimo),
      );
    }
    botoes.append(this.botao('remover', '✕', 'Remover ' + item.nome, false, 'remover'));

    const linha = el('li', {
      class: 'item',
      'data-id': item.id,
      draggable: ordenavel ? 'true' : false,
    });
    if (ordenavel) {
      linha.append(
          el('span', {class: 'item-alca', 'aria-hidden': 'true', text: '⠿'}),
          el('span', {class: 'item-posicao', 'aria-hidden': 'true', text: indice + 1}),
      );
    }
    if (miniaturas) {
      linha.append(
          quadroDaMiniatura(item), el('span', {class: 'item-info'}, nome, tamanho), botoes);
    } else if (this.opcoes.previas) {
      const previas = this.opcoes.previas;
      linha.append(
          previas.quadro(item, 1, 'previa-lista'),
          el('span', {class: 'item-pdf'}, nome, el('span', {class: 'item-meta'}, tamanho, previas.detalhes(item))),
          botoes);
    } else {
      linha.append(nome, tamanho, botoes);
    }
    return linha;
  }

  desenhar() {
    this.elemento.replaceChildren(...this.itens.map((item, i) => this.desenharItem(item, i)));
    this.elemento.hidden = this.itens.length === 0;
    if (this.opcoes.aoMudar) this.opcoes.aoMudar(this);
  }

  // Where a drop over alvo lands: before it or after it, by the half of
  // the item under the pointer (left/right for thumbnails, top/bottom for rows).
  lado(alvo, evento) {
    const caixa = alvo.getBoundingClientRect();
    if (this.opcoes.miniaturas)
      return evento.clientX < caixa.left + caixa.width / 2 ? 'antes' : 'depois';
    return evento.clientY < caixa.top + caixa.height / 2 ? 'antes' : 'depois';
  }

  limparMarcas() {
    for (const linha of this.elemento.querySelectorAll('.soltar-antes, .soltar-depois')) {
      linha.classList.remove('soltar-antes', 'soltar-depois');
    }
  }

  ligarArrasto() {
    const lista = this.elemento;
    lista.addEventListener('dragstart', (evento) => {
      const linha = evento.target.closest && evento.target.closest('.item');
      if (!linha) return;
      this.arrastado = Number(linha.dataset.id);
      evento.dataTransfer.effectAllowed = 'move';
      evento.dataTransfer.setData(TIPO_ARRASTO, linha.dataset.id);
      linha.classList.add('arrastando');
    });
    lista.addEventListener('dragover', (evento) => {
      if (this.arrastado === null) return;
      const alvo = evento.target.closest('.item');
      evento.preventDefault();
      evento.dataTransfer.dropEffect = 'move';
      this.limparMarcas();
      if (alvo && Number(alvo.dataset.id) !== this.arrastado) {
        alvo.classList.add('soltar-' + this.lado(alvo, evento));
      }
    });
    lista.addEventListener('dragleave', (evento) => {
      if (!lista.contains(evento.relatedTarget)) this.limparMarcas();
    });
    lista.addEventListener('drop', (evento) => {
      if (this.arrastado === null) return;
      evento.preventDefault();
      const alvo = evento.target.closest('.item');
      const id = this.arrastado;
      this.arrastado = null;
      this.limparMarcas();
      if (!alvo || Number(alvo.dataset.id) === id) return;
      const lado = this.lado(alvo, evento);
      const origem = this.itens.findIndex((item) => item.id === id);
      let destino = this.itens.findIndex((item) => item.id === Number(alvo.dataset.id));
      if (lado === 'depois') destino += 1;
      if (origem < destino) destino -= 1;
      this.moverPara(id, destino);
    });
    lista.addEventListener('dragend', () => {
      this.arrastado = null;
      this.limparMarcas();
      for (const linha of lista.querySelectorAll('.arrastando'))
        linha.classList.remove('arrastando');
    });
  }
}
