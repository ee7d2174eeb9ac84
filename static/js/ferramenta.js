/* A tool form with scripts on: the drop zone and the picker fill the list of
   files, the form is sent with upload progress, and the answer becomes a
   download (with a word on the copy in the output folder), the refusal shown
   on this page, or the page the program sent us to.

   The form says what it takes in data attributes:
     data-campo         name of the file field (pdf, pdfs, imagens)
     data-tipo          "pdf" or "imagem", for the messages
     data-extensoes     accepted endings, blank-separated
     data-max-bytes     size limit of one file (optional)
     data-max-corpo     size limit of the whole request
     data-min-arquivos, data-max-arquivos
     data-ordem         name of the order field, sent once per file (optional)
     data-miniaturas    show thumbnails
   and an element marked data-quando="campo=valor" shows only while the
   tool's option campo is valor. */
(function() {
'use strict';
const V = window.Velmora;
const MB = 1024 * 1024;

function lerConfiguracao(form) {
  const d = form.dataset;
  return {
    campo: d.campo,
    tipo: d.tipo,
    extensoes: (d.extensoes || '').split(/\s+/).filter(Boolean),
    maxBytes: d.maxBytes ? Number(d.maxBytes) : 0,
    // The program refuses larger request bodies outright.
    maxCorpo: Number(d.maxCorpo),
    min: Number(d.minArquivos || 1),
    max: Number(d.maxArquivos || 1),
    ordem: d.ordem || '',
    miniaturas: 'miniaturas' in d,
  };
}

function mensagemDeContagem(cfg, n) {
  if (cfg.tipo === 'imagem') {
    if (n === 0) return 'Nenhuma imagem selecionada.';
    if (n > cfg.max) return 'Muitas imagens selecionadas. Limite: ' + cfg.max + ' imagens.';
  } else if (cfg.max === 1) {
    if (n === 0) return 'Nenhum arquivo selecionado.';
  } else {
    if (n < cfg.min) return 'Selecione pelo menos ' + cfg.min + ' arquivos PDF.';
    if (n > cfg.max) return 'Muitos arquivos selecionados. Limite: ' + cfg.max + ' arquivos.';
  }
  return '';
}

// Why arquivo cannot go into the list, or "" when it can.
function recusaDoArquivo(cfg, arquivo) {
  const nome = arquivo.name.toLowerCase();
  if (!cfg.extensoes.some((extensao) => nome.endsWith(extensao))) {
    return cfg.tipo === 'imagem' ?
        '“' + arquivo.name + '” ficou de fora: use imagens JPG, PNG, BMP, TIFF ou WebP.' :
        '“' + arquivo.name + '” ficou de fora: apenas arquivos PDF são aceitos.';
  }
  if (cfg.maxBytes && arquivo.size > cfg.maxBytes) {
    return (
        '“' + arquivo.name + '” ficou de fora: tem ' + V.formatarTamanho(arquivo.size) +
        ' e o limite é ' + Math.round(cfg.maxBytes / MB) + ' MB.');
  }
  return '';
}

// The tool's options: an element marked data-quando="campo=valor" shows only
// while the choice campo (radio buttons) is valor.
function iniciarOpcoes(form) {
  const marcados = form.querySelectorAll('[data-quando]');
  if (!marcados.length) return;
  function mostrar() {
    for (const elemento of marcados) {
      const [campo, valor] = elemento.dataset.quando.split('=');
      const escolha = form.elements.namedItem(campo);
      elemento.hidden = !escolha || escolha.value !== valor;
    }
  }
  form.addEventListener('change', function(evento) {
    if (evento.target.type === 'radio') mostrar();
  });
  mostrar();
}

V.iniciarFerramenta = function(form) {
  const cfg = lerConfiguracao(form);
  iniciarOpcoes(form);
  const entrada = form.querySelector('[data-entrada]');
  const botaoEscolher = form.querySelector('.zona-botao');
  const textoEscolher = botaoEscolher.textContent;
  const zona = form.querySelector('[data-zona]');
  const ajudaLista = form.querySelector('[data-ajuda-lista]');
  const progresso = form.querySelector('[data-progresso]');
  const barra = form.querySelector('[data-progresso-barra]');
  const textoProgresso = form.querySelector('[data-progresso-texto]');
  const pct = form.querySelector('[data-progresso-pct]');
  const resultado = form.querySelector('[data-resultado]');
  const botaoCancelar = form.querySelector('[data-cancelar]');
  const ordenavel = form.querySelector('[data-ordenavel]') !== null;
  let envio = null;
  let urlResultado = null;

  const lista = new V.ListaArquivos(form.querySelector('[data-lista]'), {
    ordenavel: ordenavel,
    miniaturas: cfg.miniaturas,
    nomesUnicos: Boolean(cfg.ordem),
    anuncio: form.querySelector('[data-anuncio]'),
    aoMudar: function() {
      if (ajudaLista) ajudaLista.hidden = lista.tamanho < 2;
      if (cfg.max === 1)
        botaoEscolher.textContent = lista.tamanho ? 'Trocar arquivo' : textoEscolher;
      mostrarResumo();
    },
  });

  // Several files: how many, how much in all, and a way to start over.
  const resumo = cfg.max > 1 ? V.el('div', {class: 'resumo-lista', hidden: true}) : null;
  if (resumo) form.querySelector('[data-lista]').before(resumo);
  function mostrarResumo() {
    if (!resumo) return;
    resumo.hidden = lista.tamanho === 0;
    const palavra = cfg.tipo === 'imagem' ? (lista.tamanho === 1 ? 'imagem' : 'imagens') :
                                            (lista.tamanho === 1 ? 'arquivo' : 'arquivos');
    const limpar =
        V.el('button', {type: 'button', class: 'botao botao-discreto', text: 'Remover todos'});
    limpar.addEventListener('click', function() {
      lista.limpar();
      lista.anunciar('Lista vazia.');
      entrada.focus();
    });
    resumo.replaceChildren(
        V.el('span', {
          text: lista.tamanho + ' ' + palavra + ' · ' + V.formatarTamanho(lista.bytes) + ' no total'
        }),
        limpar);
  }

  // The list is the form's content now; the browser's own checks would
  // look at the empty file input instead.
  form.noValidate = true;
  entrada.required = false;

  function receber(arquivos) {
    V.limparAvisos();
    resultado.replaceChildren();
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
    for (const recusa of recusas) V.avisar('info', recusa);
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

  function validar() {
    const contagem = mensagemDeContagem(cfg, lista.tamanho);
    if (contagem) return contagem;
    const senha = form.elements.namedItem('senha');
    if (senha) {
      const texto = senha.value.trim();
      if (!texto) return 'Arquivo e senha são obrigatórios.';
      // The password a PDF has already may be shorter than the ones given here.
      const acao = form.elements.namedItem('acao');
      const remover = acao && acao.value === 'remover';
      if (!remover && Array.from(texto).length < 4) return 'Senha deve ter pelo menos 4 caracteres.';
    }
    if (lista.bytes > cfg.maxCorpo) {
      return 'Os arquivos somam ' + V.formatarTamanho(lista.bytes) +
          '; o Velmora recebe até ' + Math.round(cfg.maxCorpo / MB) + ' MB de uma vez.';
    }
    return '';
  }

  function montarDados() {
    const dados = new FormData();
    for (const campo of form.elements) {
      if (!campo.name || campo.type === 'file' || campo.tagName === 'BUTTON') continue;
      if ((campo.type === 'checkbox' || campo.type === 'radio') && !campo.checked) continue;
      dados.append(campo.name, campo.value);
    }
    const itens = lista.todos();
    for (const item of itens) dados.append(cfg.campo, item.arquivo, item.nome);
    if (cfg.ordem)
      for (const item of itens) dados.append(cfg.ordem, item.nome);
    return dados;
  }

  function ocupar(ocupado) {
    envio = ocupado ? envio : null;
    V.ocupado = ocupado;
    form.setAttribute('aria-busy', String(ocupado));
    progresso.hidden = !ocupado;
    for (const campo of form.querySelectorAll('input, button')) {
      if (campo !== botaoCancelar) campo.disabled = ocupado;
    }
    // Drawing the list again gives its move buttons their right state.
    if (ocupado)
      progresso.scrollIntoView({block: 'nearest'});
    else
      lista.desenhar();
  }

  function mostrarProgresso(fracao) {
    const valor = Math.round(fracao * 100);
    barra.value = valor;
    pct.textContent = valor + '%';
  }

  function mostrarProcessando() {
    textoProgresso.textContent = cfg.tipo === 'imagem' ?
        'Criando o PDF… Isso pode levar alguns instantes.' :
        'Processando… Isso pode levar alguns instantes.';
    pct.textContent = '';
    barra.removeAttribute('value');
    botaoCancelar.hidden = true;
  }

  function mostrarSucesso(blob, nome, deFora) {
    if (urlResultado) URL.revokeObjectURL(urlResultado);
    urlResultado = V.salvarArquivo(blob, nome);
    const pasta = document.querySelector('[data-pasta]');
    const baixar = V.el('a', {href: urlResultado, download: nome, text: 'Baixar de novo'});
    const foraDoResultado = V.textoDeixadosDeFora(deFora);
    // replaceChildren would write a null out as the text "null".
    const partes = [
      V.el('p', {class: 'resultado-titulo', text: 'Pronto! O download de “' + nome + '” começou.'}),
      foraDoResultado ?
          V.el('p', {class: 'resultado-fora', 'data-fora': true, text: foraDoResultado}) :
          null,
      pasta ? V.el(
                  'p', {}, 'Uma cópia com a data e a hora no nome foi salva em ',
                  V.el('code', {class: 'caminho', text: pasta.dataset.pasta}), '.') :
              null,
      V.el('p', {}, baixar),
    ];
    resultado.replaceChildren(...partes.filter(Boolean));
    lista.limpar();
    for (const senha of form.querySelectorAll('input[type=password]')) senha.value = '';
  }

  function tratarResposta(resposta) {
    if (resposta.tipo === 'arquivo') {
      mostrarSucesso(resposta.blob, resposta.nome, resposta.deFora);
      return;
    }
    if (resposta.tipo === 'pagina') {
      const destino = new URL(resposta.url, location.href).pathname;
      if (destino === '/login') {
        V.voltarParaEntrada();
      } else if (destino === new URL(form.action, location.href).pathname) {
        if (!V.mostrarRecusa(resposta.texto))
          V.avisar('erro', 'O Velmora não devolveu um arquivo. Tente de novo.');
        const aviso = document.querySelector('#avisos .aviso');
        if (aviso) aviso.scrollIntoView({block: 'nearest'});
      } else {
        V.mostrarPagina(resposta.texto, resposta.url);
      }
      return;
    }
    V.avisar('erro', resposta.texto.trim() || 'Erro inesperado (código ' + resposta.status + ').');
  }

  function tratarFalha(falha) {
    if (falha && falha.cancelado)
      V.avisar('info', 'Envio cancelado. Nada foi processado.');
    else
      V.avisar('erro', 'O Velmora não respondeu. Verifique se o programa ainda está aberto.');
  }

  form.addEventListener('submit', function(evento) {
    evento.preventDefault();
    if (envio) return;
    V.limparAvisos();
    resultado.replaceChildren();
    const problema = validar();
    if (problema) {
      const aviso = V.avisar('erro', problema);
      if (aviso) aviso.scrollIntoView({block: 'nearest'});
      return;
    }
    textoProgresso.textContent = 'Enviando…';
    botaoCancelar.hidden = false;
    mostrarProgresso(0);
    envio = V.enviar(form.action, montarDados(), mostrarProgresso, mostrarProcessando);
    ocupar(true);
    envio.resposta.then(
        function(resposta) {
          ocupar(false);
          tratarResposta(resposta);
        },
        function(falha) {
          ocupar(false);
          tratarFalha(falha);
        },
    );
  });

  botaoCancelar.addEventListener('click', function() {
    if (envio) envio.cancelar();
  });
};
})();
