/* Previews of the PDFs chosen on a tool page, drawn in the page by PDF.js:
   the program's own copy in /static/pdfjs (Debian's libjs-pdf), with its
   worker, loaded the first time a PDF is chosen. For each file: its page
   count, whether it is encrypted (any encryption, as the program counts it)
   and pictures of its pages at thumbnail size.

   The pages stay quick however many files there are: a document is read
   once, in the worker; a picture is drawn only once its frame has come into
   view, at most a few at a time, and kept. Nothing here ever sends a file
   anywhere. */
import {el, icone} from './dom.js';

const BIBLIOTECA = '/static/pdfjs/pdf.js';
const TRABALHADOR = '/static/pdfjs/pdf.worker.js';
// Documents read and pages drawn at once: more would only slow each one
// down and hold the page's thread longer between frames.
const LEITURAS_DE_UMA_VEZ = 2;
const DESENHOS_DE_UMA_VEZ = 2;

let biblioteca = null;

// PDF.js is a classic script that leaves itself on the window: it is taken
// off again, so that nothing of it stays global.
function carregarBiblioteca() {
  if (!biblioteca) {
    biblioteca = new Promise(function(resolver, rejeitar) {
      const script = el('script', {src: BIBLIOTECA});
      script.addEventListener('load', function() {
        const pdfjs = window.pdfjsLib;
        delete window.pdfjsLib;
        delete window['pdfjs-dist/build/pdf'];
        script.remove();
        if (!pdfjs) return rejeitar(new Error('PDF.js não carregou'));
        pdfjs.GlobalWorkerOptions.workerSrc = TRABALHADOR;
        resolver({pdfjs: pdfjs, trabalhador: new pdfjs.PDFWorker()});
      });
      script.addEventListener('error', function() {
        script.remove();
        biblioteca = null;
        rejeitar(new Error('PDF.js indisponível'));
      });
      document.head.append(script);
    });
  }
  return biblioteca;
}

// Two queues of work, readings before drawings: a count or a lock matters
// more than one more picture.
class Fila {
  constructor(limite) {
    this.limite = limite;
    this.esperando = [];
    this.emCurso = 0;
  }

  // tarefa: { ativa(): whether it is still wanted, executar(): Promise }.
  agendar(tarefa) {
    this.esperando.push(tarefa);
    this.seguir();
  }

  seguir() {
    while (this.emCurso < this.limite && this.esperando.length) {
      const tarefa = this.esperando.shift();
      if (!tarefa.ativa()) continue;
      this.emCurso++;
      tarefa.executar().catch(() => {}).finally(() => {
        this.emCurso--;
        this.seguir();
      });
    }
  }
}

const leituras = new Fila(LEITURAS_DE_UMA_VEZ);
const desenhos = new Fila(DESENHOS_DE_UMA_VEZ);

export function iconeCadeado() {
  return icone('icone-cadeado', 'M6 11h12v9H6z', 'M8.5 11V8a3.5 3.5 0 0 1 7 0v3');
}

// "1 página", "12 páginas", as pt-BR writes numbers.
const numero = new Intl.NumberFormat('pt-BR');
export function textoDePaginas(n) {
  return n === 1 ? '1 página' : numero.format(n) + ' páginas';
}

// What a chosen PDF turned out to be, in item.pdf:
//   estado: 'lendo', 'pronto', 'senha' (opens only with a password) or
//           'ilegivel' (PDF.js could not read it; the program may still)
//   paginas: the page count once known
//   protegido: any encryption, also one that opens without a password
//   senhaQueAbre: the password it was opened with, for one that needs one
//                 and was opened with the password typed (tentarSenha)
export class PreviasPdf {
  // opcoes: { avisos(item): the tool's warnings for a file (texts),
  //           aoExaminar(item, abertoComSenha): called once a file has been
  //             read, and again once tried with a password (abertoComSenha:
  //             whether that password opened it) }
  constructor(opcoes) {
    this.opcoes = opcoes;
    this.visiveis = new WeakSet();
    this.observador = new IntersectionObserver((entradas) => {
      for (const entrada of entradas) {
        if (entrada.isIntersecting) {
          this.visiveis.add(entrada.target);
          this.pedirDesenho(entrada.target);
        } else {
          this.visiveis.delete(entrada.target);
        }
      }
    }, {rootMargin: '150px'});
  }

  preparar(item) {
    item.pdf = {estado: 'lendo', paginas: 0, protegido: false, documento: null, quadros: new Map()};
    const pdf = item.pdf;
    leituras.agendar({
      ativa: () => !pdf.liberado,
      executar: () => this.ler(item),
    });
  }

  liberar(item) {
    const pdf = item.pdf;
    if (!pdf) return;
    pdf.liberado = true;
    for (const quadro of pdf.quadros.values()) this.observador.unobserve(quadro);
    pdf.quadros.clear();
    if (pdf.documento) pdf.documento.destroy();
    pdf.documento = null;
  }

  // A file that needs a password is tried again with `senha` (typed for the
  // locked files): once it opens, it shows its pages and count like any
  // other, and the program will open it with that password too. A password
  // that does not open it changes nothing of what is shown.
  tentarSenha(item, senha) {
    const pdf = item.pdf;
    if (!pdf || !senha || pdf.senhaTentada === senha) return;
    if (pdf.estado !== 'senha' && pdf.senhaQueAbre === undefined) return;
    pdf.senhaTentada = senha;
    leituras.agendar({
      ativa: () => !pdf.liberado && pdf.senhaTentada === senha,
      executar: () => this.ler(item, senha),
    });
  }

  async ler(item, senha) {
    const pdf = item.pdf;
    try {
      const {pdfjs, trabalhador} = await carregarBiblioteca();
      const dados = new Uint8Array(await item.arquivo.arrayBuffer());
      if (pdf.liberado) return;
      const documento = await pdfjs.getDocument({
        data: dados,
        password: senha || undefined,
        worker: trabalhador,
        // Fonts of a hostile PDF must never become code in this page.
        isEvalSupported: false,
        verbosity: pdfjs.VerbosityLevel.ERRORS,
      }).promise;
      // Also when a later password was typed meanwhile: its reading tells.
      if (pdf.liberado || (senha && pdf.senhaTentada !== senha)) {
        documento.destroy();
        return;
      }
      if (pdf.documento) pdf.documento.destroy();
      pdf.documento = documento;
      pdf.paginas = documento.numPages;
      const {info} = await documento.getMetadata();
      pdf.protegido = Boolean(senha) || Boolean(info && info.EncryptFilterName);
      if (senha) pdf.senhaQueAbre = senha;
      if (pdf.estado === 'senha') this.reabrirQuadros(item);
      pdf.estado = 'pronto';
    } catch (erro) {
      if (pdf.liberado) return;
      if (erro && erro.name === 'PasswordException') {
        // A wrong password leaves a file opened earlier as it was.
        if (!senha) {
          pdf.estado = 'senha';
          pdf.protegido = true;
        }
      } else if (!senha) {
        pdf.estado = 'ilegivel';
      }
    }
    for (const quadro of pdf.quadros.values()) this.mostrarEstado(item, quadro);
    if (pdf.detalhes) this.preencherDetalhes(item);
    this.opcoes.aoExaminar(item, Boolean(senha) && pdf.senhaQueAbre === senha);
  }

  // The frames of a file that was locked and now opens: back to frames of
  // its pages, to be drawn.
  reabrirQuadros(item) {
    for (const quadro of item.pdf.quadros.values()) {
      quadro.classList.remove('previa-trancada');
      quadro.setAttribute('aria-label', 'Página ' + quadro.pagina + ' de ' + item.nome);
      quadro.replaceChildren();
      quadro.desenho = null;
    }
  }

  // The warnings of a file again, after the form changed (an option, the
  // password typed).
  atualizarAvisos(item) {
    if (item.pdf && item.pdf.detalhes) this.preencherDetalhes(item);
  }

  // The line under the file's name: its page count, the lock, and the
  // tool's warnings. One element for as long as the item is in the list.
  detalhes(item) {
    const pdf = item.pdf;
    if (!pdf.detalhes) {
      pdf.detalhes = el('span', {class: 'item-detalhes'});
      this.preencherDetalhes(item);
    }
    return pdf.detalhes;
  }

  preencherDetalhes(item) {
    const pdf = item.pdf;
    const partes = [];
    if (pdf.estado === 'lendo') partes.push(el('span', {class: 'item-lendo', text: 'lendo…'}));
    if (pdf.estado === 'pronto') partes.push(el('span', {text: textoDePaginas(pdf.paginas)}));
    if (pdf.estado === 'ilegivel') {
      partes.push(el('span', {text: 'prévia indisponível'}));
    }
    if (pdf.protegido) {
      partes.push(el('span', {class: 'item-trancado'}, iconeCadeado(), 'protegido por senha'));
    }
    const avisos = this.opcoes.avisos(item);
    pdf.detalhes.replaceChildren(...partes);
    pdf.avisos = avisos;
    if (avisos.length) {
      pdf.detalhes.append(...avisos.map((texto) => el('span', {class: 'item-aviso', text: texto})));
    }
  }

  // The frame of page n (from 1) of item: one element for as long as the
  // item is in the list, which every drawing of the list or the strip puts
  // where it belongs. Its picture is drawn once it comes into view.
  quadro(item, n, classe) {
    const pdf = item.pdf;
    const chave = classe + ':' + n;
    let quadro = pdf.quadros.get(chave);
    if (quadro) return quadro;
    quadro = el('span', {
      class: 'previa ' + classe,
      role: 'img',
      'aria-label': 'Página ' + n + ' de ' + item.nome,
    });
    quadro.item = item;
    quadro.pagina = n;
    pdf.quadros.set(chave, quadro);
    this.mostrarEstado(item, quadro);
    this.observador.observe(quadro);
    return quadro;
  }

  // Lets go of the frame of page n made for classe: its picture goes, and
  // the next quadro() for it makes a new one.
  soltarQuadro(item, n, classe) {
    const chave = classe + ':' + n;
    const quadro = item.pdf.quadros.get(chave);
    if (!quadro) return;
    this.observador.unobserve(quadro);
    this.visiveis.delete(quadro);
    item.pdf.quadros.delete(chave);
  }

  mostrarEstado(item, quadro) {
    const pdf = item.pdf;
    if (pdf.estado === 'senha') {
      quadro.classList.add('previa-trancada');
      quadro.setAttribute('aria-label', item.nome + ': protegido por senha');
      quadro.replaceChildren(iconeCadeado());
    } else if (pdf.estado === 'ilegivel') {
      quadro.classList.add('previa-indisponivel');
      quadro.setAttribute('aria-label', item.nome + ': prévia indisponível');
      quadro.replaceChildren(el('span', {class: 'previa-formato', text: 'PDF'}));
    } else if (pdf.estado === 'pronto') {
      this.pedirDesenho(quadro);
    }
  }

  pedirDesenho(quadro) {
    const item = quadro.item;
    const pdf = item.pdf;
    if (pdf.estado !== 'pronto' || quadro.desenho || !this.visiveis.has(quadro)) return;
    if (quadro.pagina > pdf.paginas) return;
    quadro.desenho = 'pedido';
    desenhos.agendar({
      // Scrolled out of view before its turn: asked again when it is back.
      ativa: () => {
        const quer = !pdf.liberado && quadro.isConnected && this.visiveis.has(quadro);
        if (!quer) quadro.desenho = null;
        return quer;
      },
      executar: () => this.desenhar(quadro).catch(() => {
        quadro.desenho = 'falhou';
      }),
    });
  }

  async desenhar(quadro) {
    const pdf = quadro.item.pdf;
    const pagina = await pdf.documento.getPage(quadro.pagina);
    try {
      const caixa = quadro.getBoundingClientRect();
      const base = pagina.getViewport({scale: 1});
      const densidade = window.devicePixelRatio || 1;
      const escala = Math.min(caixa.width / base.width, caixa.height / base.height) * densidade;
      const vista = pagina.getViewport({scale: escala});
      const tela = el('canvas', {'aria-hidden': 'true'});
      tela.width = Math.max(1, Math.floor(vista.width));
      tela.height = Math.max(1, Math.floor(vista.height));
      await pagina.render({canvasContext: tela.getContext('2d'), viewport: vista}).promise;
      if (pdf.liberado) return;
      quadro.replaceChildren(tela);
      quadro.desenho = 'feito';
      quadro.classList.add('previa-desenhada');
    } finally {
      pagina.cleanup();
    }
  }
}
