/* What a tool form takes, and what the page refuses before anything is sent.

   The form says it in data attributes, filled by the program:
     data-campo         name of the file field (pdf, pdfs, imagens)
     data-tipo          "pdf" or "imagem", for the messages
     data-extensoes     accepted endings, blank-separated
     data-max-bytes     size limit of one file (optional)
     data-max-corpo     size limit of the whole request
     data-min-arquivos, data-max-arquivos
     data-ordem         name of the order field, sent once per file (optional)
     data-miniaturas    show thumbnails
     data-previas       show the previews of chosen PDFs (previa_pdf.js)
     data-max-paginas   the tool's page limit of one PDF (optional)
     data-min-senha     the fewest characters of the password (optional)
     data-min-senha-quando  the option ("campo=valor", see opcoes.js) under
                        which that minimum holds; without it, always

   A refusal that the program would give for the same form is shown in the
   program's own words, which the form carries too (empty where the tool has
   no such refusal; the program then answers for itself):
     data-texto-poucos-arquivos  fewer files than the minimum
     data-texto-sem-senha        the password left empty
     data-texto-senha-curta      a password under the minimum
   and the refusals it warns of once it has read a chosen PDF:
     data-texto-protegido        an encrypted PDF that the password typed in
                                 the senha_pdf field (where the form has one)
                                 does not open
     data-texto-protegido-quando the option under which that refusal holds
     data-texto-sem-protecao     a PDF without encryption, under the option
     data-texto-sem-protecao-quando  (a password to remove, say)
     data-texto-muitas-paginas   more pages than data-max-paginas */
import {formatarTamanho, megabytes} from './dom.js';
import {escolhido} from './opcoes.js';

export function lerConfiguracao(form) {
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
    previas: 'previas' in d,
    maxPaginas: Number(d.maxPaginas || 0),
    protegidoQuando: d.textoProtegidoQuando || '',
    semProtecaoQuando: d.textoSemProtecaoQuando || '',
    minSenha: Number(d.minSenha || 0),
    minSenhaQuando: d.minSenhaQuando || '',
    textos: {
      poucosArquivos: d.textoPoucosArquivos || '',
      semSenha: d.textoSemSenha || '',
      semProtecao: d.textoSemProtecao || '',
      senhaCurta: d.textoSenhaCurta || '',
      protegido: d.textoProtegido || '',
      muitasPaginas: d.textoMuitasPaginas || '',
    },
  };
}

// Why arquivo cannot go into the list, or "" when it can.
export function recusaDoArquivo(cfg, arquivo) {
  const nome = arquivo.name.toLowerCase();
  if (!cfg.extensoes.some((extensao) => nome.endsWith(extensao))) {
    return cfg.tipo === 'imagem' ?
        '“' + arquivo.name + '” ficou de fora: use imagens JPG, PNG, BMP, TIFF ou WebP.' :
        '“' + arquivo.name + '” ficou de fora: apenas arquivos PDF são aceitos.';
  }
  if (cfg.maxBytes && arquivo.size > cfg.maxBytes) {
    return (
        '“' + arquivo.name + '” ficou de fora: tem ' + formatarTamanho(arquivo.size) +
        ' e o limite é ' + megabytes(cfg.maxBytes) + ' MB.');
  }
  return '';
}

// The fewest characters of the password in form as it is filled in: a
// password that a PDF has already may be shorter than one given to a PDF.
function minimoDaSenha(cfg, form) {
  return !cfg.minSenhaQuando || escolhido(form, cfg.minSenhaQuando) ? cfg.minSenha : 0;
}

// Why the form cannot be sent with the files of lista (a ListaArquivos) and
// the password field senha (null without one), or "" when it can, also when
// the form lacks the text: the program then answers for itself. The list
// never holds more than the maximum, so only the minimum is checked.
export function problemaDoEnvio(cfg, lista, senha) {
  if (lista.tamanho < cfg.min) return cfg.textos.poucosArquivos;
  if (senha) {
    const texto = senha.value.trim();
    if (!texto) return cfg.textos.semSenha;
    if (Array.from(texto).length < minimoDaSenha(cfg, senha.form)) return cfg.textos.senhaCurta;
  }
  if (lista.bytes > cfg.maxCorpo) {
    return 'Os arquivos somam ' + formatarTamanho(lista.bytes) + '; o Velmora recebe até ' +
        megabytes(cfg.maxCorpo) + ' MB de uma vez.';
  }
  return '';
}

// The password typed for the chosen PDFs that are locked, where the form
// has that field; null where it has none.
export function senhaDosPdfs(form) {
  const campo = form.elements.namedItem('senha_pdf');
  return campo ? campo.value : null;
}

// Whether the program will open an encrypted PDF (item.pdf, previa_pdf.js)
// with the password of the form: one that PDF.js opened with that very
// password; one that opens without any (its restrictions need the owner's
// password, which the page cannot check) once a password is typed.
function abreComASenha(pdf, senha) {
  if (!senha) return false;
  if (pdf.senhaQueAbre !== undefined) return pdf.senhaQueAbre === senha;
  return pdf.estado === 'pronto';
}

// Whether the program leaves an encrypted PDF out of its result, or refuses
// it, as the form is filled in now.
export function ficaDeFora(cfg, form, pdf) {
  if (!pdf.protegido) return false;
  if (cfg.protegidoQuando && !escolhido(form, cfg.protegidoQuando)) return false;
  return !abreComASenha(pdf, senhaDosPdfs(form));
}

// What the page warns of for a PDF it has read (item.pdf, previa_pdf.js),
// as the form is filled in now, before anything is sent: the program's own
// refusal where it would refuse the file, and, where several files make one
// result, that an encrypted one will be left out. The program's checks stay
// as they are.
export function avisosDoPdf(cfg, form, pdf) {
  const avisos = [];
  if (pdf.estado === 'lendo') return avisos;
  if (ficaDeFora(cfg, form, pdf)) {
    if (cfg.max > 1)
      avisos.push('Fica de fora do PDF final.');
    else if (cfg.textos.protegido)
      avisos.push(cfg.textos.protegido);
  }
  if (pdf.estado === 'pronto' && !pdf.protegido && cfg.textos.semProtecao &&
      escolhido(form, cfg.semProtecaoQuando))
    avisos.push(cfg.textos.semProtecao);
  if (cfg.maxPaginas && pdf.paginas > cfg.maxPaginas && cfg.textos.muitasPaginas)
    avisos.push(cfg.textos.muitasPaginas);
  return avisos;
}
