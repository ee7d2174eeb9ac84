/* Sending a tool form and making sense of the answer. A successful POST
   answers with the result file as an attachment; anything else is a page
   (a refusal, the settings page after the output-folder guard, the sign-in
   page after an expired session) or a short text (a body too large, an
   internal error). */
(function() {
'use strict';
const V = window.Velmora;

// Content-Disposition: attachment; filename="protegido_x.pdf"
// (filename*=UTF-8''... wins when present).
V.nomeDoAnexo = function(cabecalho) {
  const estendido = /filename\*\s*=\s*([^']*)'[^']*'([^;]+)/i.exec(cabecalho);
  if (estendido) {
    try {
      return decodeURIComponent(estendido[2].trim());
    } catch (e) {
      // Fall through to the plain form.
    }
  }
  const entreAspas = /filename\s*=\s*"((?:[^"\\]|\\.)*)"/i.exec(cabecalho);
  if (entreAspas) return entreAspas[1].replace(/\\(.)/g, '$1');
  const simples = /filename\s*=\s*([^;\s]+)/i.exec(cabecalho);
  return simples ? simples[1] : '';
};

// Velmora-Ficaram-De-Fora: the files a result left out, as a
// percent-encoded JSON list of {nome, motivo}; [] without the header.
V.deixadosDeFora = function(cabecalho) {
  if (!cabecalho) return [];
  try {
    const lista = JSON.parse(decodeURIComponent(cabecalho));
    return Array.isArray(lista) ?
        lista.filter(
            (item) => item && typeof item.nome === 'string' && typeof item.motivo === 'string') :
        [];
  } catch (e) {
    return [];
  }
};

// "2 arquivos ficaram de fora: contrato.pdf (protegido por senha), ..."
V.textoDeixadosDeFora = function(lista) {
  if (!lista.length) return '';
  const cabeca = lista.length === 1 ? '1 arquivo ficou de fora: ' :
                                      lista.length + ' arquivos ficaram de fora: ';
  return cabeca + lista.map((item) => item.nome + ' (' + item.motivo + ')').join(', ');
};

function classificar(xhr) {
  const disposicao = xhr.getResponseHeader('Content-Disposition') || '';
  const tipo = xhr.getResponseHeader('Content-Type') || '';
  if (xhr.status === 200 && /^\s*attachment/i.test(disposicao)) {
    return Promise.resolve({
      tipo: 'arquivo',
      blob: xhr.response,
      nome: V.nomeDoAnexo(disposicao) || 'resultado',
      deFora: V.deixadosDeFora(xhr.getResponseHeader('Velmora-Ficaram-De-Fora')),
    });
  }
  return xhr.response.text().then(function(texto) {
    return {
      tipo: /text\/html/i.test(tipo) ? 'pagina' : 'texto',
      texto: texto,
      status: xhr.status,
      url: xhr.responseURL || location.href,
    };
  });
}

// Posts dados to url. aoProgresso gets the fraction sent (0 to 1);
// aoEnviado is called once the whole body is out and the program works.
// Returns { resposta: Promise, cancelar() }; the promise rejects with
// { cancelado: true } after cancelar() and with { rede: true } when the
// program cannot be reached.
V.enviar = function(url, dados, aoProgresso, aoEnviado) {
  const xhr = new XMLHttpRequest();
  const resposta = new Promise(function(resolver, rejeitar) {
    xhr.open('POST', url);
    xhr.responseType = 'blob';
    xhr.upload.addEventListener('progress', function(evento) {
      if (evento.lengthComputable) aoProgresso(evento.loaded / evento.total);
    });
    xhr.upload.addEventListener('load', aoEnviado);
    xhr.addEventListener('load', function() {
      classificar(xhr).then(resolver, rejeitar);
    });
    xhr.addEventListener('error', function() {
      rejeitar({rede: true});
    });
    xhr.addEventListener('abort', function() {
      rejeitar({cancelado: true});
    });
    xhr.send(dados);
  });
  return {
    resposta: resposta,
    cancelar: function() {
      xhr.abort();
    },
  };
};

// Starts the download of blob under nome. The object URL stays valid so
// that the page can offer the file again; the caller revokes it.
V.salvarArquivo = function(blob, nome) {
  const url = URL.createObjectURL(blob);
  const link = V.el('a', {href: url, download: nome, hidden: true});
  document.body.append(link);
  link.click();
  link.remove();
  return url;
};

// Shows a whole page that came back from a POST: its body replaces ours
// and the address becomes the page's own. The flashed messages it carries
// were read by this very answer, so it must be shown rather than fetched
// again.
V.mostrarPagina = function(html, url) {
  const doc = new DOMParser().parseFromString(html, 'text/html');
  history.replaceState(null, '', url);
  document.title = doc.title;
  document.body.replaceWith(document.adoptNode(doc.body));
  window.scrollTo(0, 0);
  V.iniciarPagina();
  const foco = document.querySelector('.aviso') || document.querySelector('h1');
  if (foco) {
    foco.setAttribute('tabindex', '-1');
    foco.focus();
  }
};

// A refusal is the same tool page with its message: take over only the
// parts that change, so that the chosen files stay chosen.
V.mostrarRecusa = function(html) {
  const doc = new DOMParser().parseFromString(html, 'text/html');
  let houveAviso = false;
  for (const seletor of ['#avisos', '#pasta']) {
    const novo = doc.querySelector(seletor);
    const atual = document.querySelector(seletor);
    if (novo && atual) {
      atual.replaceWith(document.adoptNode(novo));
      if (seletor === '#avisos') houveAviso = novo.querySelector('.aviso') !== null;
    }
  }
  return houveAviso;
};
})();
