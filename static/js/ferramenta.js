/* A tool form with scripts on: the drop zone and the picker fill the list of
   files, the form is sent with upload progress, and the answer becomes a
   download (with a word on the copy in the output folder), the refusal shown
   on this page, or the page the program sent us to. What the form takes is
   in regras.js, and how its options show in opcoes.js; PDFs are previewed
   as they are chosen (previa_pdf.js, and the merge's strip of pages,
   faixa_paginas.js). */
import {avisar, limparAvisos} from './avisos.js';
import {oferecerCancelamento, textoDoCancelamento} from './cancelar.js';
import {el, formatarTamanho} from './dom.js';
import {enviar} from './envio.js';
import {marcarOcupado} from './estado.js';
import {FaixaDePaginas} from './faixa_paginas.js';
import {ListaArquivos} from './lista_arquivos.js';
import {iniciarOpcoes} from './opcoes.js';
import {botaoOrdenar} from './ordenar.js';
import {mostrarPagina, mostrarRecusa} from './pagina_recebida.js';
import {PreviasPdf} from './previa_pdf.js';
import {Progresso} from './progresso.js';
import {
  avisosDoPdf,
  ficaDeFora,
  lerConfiguracao,
  problemaDoEnvio,
  recusaDoArquivo,
  senhaDosPdfs,
} from './regras.js';
import {PainelDeResultado} from './resultado.js';
import {voltarParaEntrada} from './sessao.js';

// iniciarPagina: sets up a page that a tool answer swaps in.
export function iniciarFerramenta(form, iniciarPagina) {
  const cfg = lerConfiguracao(form);
  iniciarOpcoes(form);
  const entrada = form.querySelector('[data-entrada]');
  const botaoEscolher = form.querySelector('.zona-botao');
  const textoEscolher = botaoEscolher.textContent;
  const zona = form.querySelector('[data-zona]');
  const ajudaLista = form.querySelector('[data-ajuda-lista]');
  const resultado = new PainelDeResultado(form.querySelector('[data-resultado]'));
  const ordenavel = form.querySelector('[data-ordenavel]') !== null;
  let envio = null;
  const progresso = new Progresso(form, function() {
    if (envio) envio.cancelar();
  });

  const elementoFaixa = form.querySelector('[data-faixa]');
  let faixa = null;
  const previas = cfg.previas ? new PreviasPdf({
    avisos: (item) => avisosDoPdf(cfg, form, item.pdf),
    aoExaminar: function(item, abertoComSenha) {
      if (item.pdf.estado === 'senha') previas.tentarSenha(item, senhaDosPdfs(form));
      if (faixa) faixa.atualizar(lista.todos());
      if (item.pdf.avisos.length) {
        lista.anunciar(item.nome + ': ' + item.pdf.avisos.join(' '));
      } else if (abertoComSenha) {
        lista.anunciar(item.nome + ': abre com a senha digitada.');
      }
    },
  }) : null;
  if (previas && elementoFaixa) {
    faixa = new FaixaDePaginas(elementoFaixa, previas, (item) => !ficaDeFora(cfg, form, item.pdf));
  }
  // What the page warns of follows the form: the option chosen, and the
  // password typed for the locked files, which is tried on them once the
  // typing pauses.
  let esperaDaSenha = 0;
  function conferirPrevias(evento) {
    if (!previas) return;
    const alvo = evento.target;
    if (alvo.type !== 'radio' && alvo.name !== 'senha_pdf') return;
    for (const item of lista.todos()) previas.atualizarAvisos(item);
    if (faixa) faixa.atualizar(lista.todos());
    if (alvo.name !== 'senha_pdf') return;
    clearTimeout(esperaDaSenha);
    esperaDaSenha = setTimeout(function() {
      for (const item of lista.todos()) previas.tentarSenha(item, senhaDosPdfs(form));
    }, 300);
  }
  form.addEventListener('input', conferirPrevias);
  form.addEventListener('change', conferirPrevias);

  const lista = new ListaArquivos(form.querySelector('[data-lista]'), {
    ordenavel: ordenavel,
    miniaturas: cfg.miniaturas,
    previas: previas,
    nomesUnicos: Boolean(cfg.ordem),
    anuncio: form.querySelector('[data-anuncio]'),
    aoMudar: function() {
      if (ajudaLista) ajudaLista.hidden = lista.tamanho < 2;
      if (cfg.max === 1)
        botaoEscolher.textContent = lista.tamanho ? 'Trocar arquivo' : textoEscolher;
      mostrarResumo();
      if (faixa) faixa.atualizar(lista.todos());
    },
  });

  // Several files: how many, how much in all, a way to start over and, where
  // the order matters, to sort them. Its buttons stay the same elements, so
  // the keyboard's focus stays on the one just pressed.
  const resumo = cfg.max > 1 ? el('div', {class: 'resumo-lista', hidden: true}) : null;
  const textoResumo = el('span');
  const limpar = el('button', {type: 'button', class: 'botao botao-discreto', text: 'Remover todos'});
  limpar.addEventListener('click', function() {
    lista.limpar();
    lista.anunciar('Lista vazia.');
    entrada.focus();
  });
  const ordenar = ordenavel ? botaoOrdenar(lista) : null;
  if (resumo) {
    resumo.append(textoResumo, el('span', {class: 'resumo-acoes'}, ordenar, limpar));
    form.querySelector('[data-lista]').before(resumo);
  }
  function mostrarResumo() {
    if (!resumo) return;
    resumo.hidden = lista.tamanho === 0;
    if (ordenar) ordenar.hidden = lista.tamanho < 2;
    const palavra = cfg.tipo === 'imagem' ? (lista.tamanho === 1 ? 'imagem' : 'imagens') :
                                            (lista.tamanho === 1 ? 'arquivo' : 'arquivos');
    textoResumo.textContent =
        lista.tamanho + ' ' + palavra + ' · ' + formatarTamanho(lista.bytes) + ' no total';
  }

  // The list is the form's content now; the browser's own checks would
  // look at the empty file input instead.
  form.noValidate = true;
  entrada.required = false;

  function receber(arquivos) {
    limparAvisos();
    resultado.limpar();
    const recusas = [];
    let foraDoLimite = 0;
    for (const arquivo of arquivos) {
      const recusa = recusaDoArquivo(cfg, arquivo);
      if (recusa) {
        recusas.push(recusa);
      } else if (cfg.max === 1) {
        lista.limpar();
        lista.adicionar(arquivo);
      } else if (lista.tamanho >= cfg.max) {
        foraDoLimite++;
      } else {
        lista.adicionar(arquivo);
      }
    }
    if (cfg.max === 1 && arquivos.length > 1)
      recusas.push('Esta ferramenta usa um arquivo por vez; ficou o último escolhido.');
    if (foraDoLimite) {
      recusas.push(
          'O limite é de ' + cfg.max + (cfg.tipo === 'imagem' ? ' imagens' : ' arquivos') + '; ' +
              foraDoLimite + (foraDoLimite === 1 ? ' ficou de fora.' : ' ficaram de fora.'),
      );
    }
    for (const recusa of recusas) avisar('info', recusa);
    lista.desenhar();
    lista.anunciar(lista.contagem());
  }

  entrada.addEventListener('change', function() {
    receber(Array.from(entrada.files));
    // The same file can be chosen again after being removed.
    entrada.value = '';
  });

  function temArquivos(evento) {
    return evento.dataTransfer && Array.from(evento.dataTransfer.types).includes('Files');
  }
  form.addEventListener('dragover', function(evento) {
    if (!temArquivos(evento) || envio) return;
    evento.preventDefault();
    evento.dataTransfer.dropEffect = 'copy';
    zona.classList.add('zona-ativa');
  });
  form.addEventListener('dragleave', function(evento) {
    if (!form.contains(evento.relatedTarget)) zona.classList.remove('zona-ativa');
  });
  form.addEventListener('drop', function(evento) {
    zona.classList.remove('zona-ativa');
    if (!temArquivos(evento) || envio) return;
    evento.preventDefault();
    receber(Array.from(evento.dataTransfer.files));
  });

  function montarDados() {
    const dados = new FormData();
    for (const campo of form.elements) {
      if (!campo.name || campo.type === 'file' || campo.tagName === 'BUTTON') continue;
      // As the browser sends a form: only the choices made.
      if ((campo.type === 'checkbox' || campo.type === 'radio') && !campo.checked) continue;
      dados.append(campo.name, campo.value);
    }
    const itens = lista.todos();
    for (const item of itens) dados.append(cfg.campo, item.arquivo, item.nome);
    if (cfg.ordem)
      for (const item of itens) dados.append(cfg.ordem, item.nome);
    return dados;
  }

  let encerrarCancelamento = null;
  function ocupar(ocupado) {
    envio = ocupado ? envio : null;
    marcarOcupado(ocupado);
    form.setAttribute('aria-busy', String(ocupado));
    for (const campo of form.querySelectorAll('input, button')) {
      if (campo !== progresso.botaoCancelar) campo.disabled = ocupado;
    }
    progresso.visivel = ocupado;
    if (ocupado) {
      encerrarCancelamento = oferecerCancelamento(progresso.botaoCancelar);
    } else {
      if (encerrarCancelamento) encerrarCancelamento();
      encerrarCancelamento = null;
      // Drawing the list again gives its move buttons their right state.
      lista.desenhar();
    }
  }

  function mostrarSucesso(blob, nome, deFora, copia) {
    resultado.mostrar(blob, nome, deFora, copia);
    lista.limpar();
    // No password stays on the page once it has served.
    for (const senha of form.querySelectorAll('input[type=password]')) senha.value = '';
  }

  function tratarResposta(resposta) {
    if (resposta.tipo === 'arquivo') {
      mostrarSucesso(resposta.blob, resposta.nome, resposta.deFora, resposta.copia);
      return;
    }
    if (resposta.tipo === 'pagina') {
      const destino = new URL(resposta.url, location.href).pathname;
      if (destino === '/login') {
        voltarParaEntrada();
      } else if (destino === new URL(form.action, location.href).pathname) {
        if (!mostrarRecusa(resposta.texto))
          avisar('erro', 'O Velmora não devolveu um arquivo. Tente de novo.');
        const aviso = document.querySelector('#avisos .aviso');
        if (aviso) aviso.scrollIntoView({block: 'nearest'});
      } else {
        mostrarPagina(resposta.texto, resposta.url, iniciarPagina);
      }
      return;
    }
    avisar('erro', resposta.texto.trim() || 'Erro inesperado (código ' + resposta.status + ').');
  }

  function tratarFalha(falha, processando) {
    if (falha && falha.cancelado) {
      const texto = textoDoCancelamento(processando);
      avisar('info', texto);
      lista.anunciar(texto);
      form.querySelector('[data-enviar]').focus();
    } else {
      avisar('erro', 'O Velmora não respondeu. Verifique se o programa ainda está aberto.');
    }
  }

  form.addEventListener('submit', function(evento) {
    evento.preventDefault();
    if (envio) return;
    limparAvisos();
    resultado.limpar();
    const problema = problemaDoEnvio(cfg, lista, form.elements.namedItem('senha'));
    if (problema) {
      const aviso = avisar('erro', problema);
      if (aviso) aviso.scrollIntoView({block: 'nearest'});
      return;
    }
    progresso.comecarEnvio();
    envio = enviar(
        form.action, montarDados(), (fracao) => progresso.mostrarFracao(fracao),
        () => progresso.mostrarProcessando(cfg.tipo));
    ocupar(true);
    envio.resposta.then(
        function(resposta) {
          ocupar(false);
          tratarResposta(resposta);
        },
        function(falha) {
          const processando = progresso.processando;
          ocupar(false);
          tratarFalha(falha, processando);
        },
    );
  });
}
