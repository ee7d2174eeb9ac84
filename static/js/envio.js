/* Sending a tool form and making sense of the answer. A successful POST
   answers with the result file as an attachment; anything else is a page
   (a refusal, the settings page after the output-folder guard, the sign-in
   page after an expired session) or a short text (a body too large, an
   internal error). */

// Content-Disposition: attachment; filename="protegido_x.pdf"
// (filename*=UTF-8''... wins when present).
function nomeDoAnexo(cabecalho) {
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
}

// Velmora-Ficaram-De-Fora: the files a result left out, as a
// percent-encoded JSON list of {nome, motivo}; [] without the header.
function deixadosDeFora(cabecalho) {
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
}

// Velmora-Copia: the percent-encoded file name of the time-stamped copy.
function nomeDaCopia(cabecalho) {
  try {
    return cabecalho ? decodeURIComponent(cabecalho) : '';
  } catch (e) {
    return '';
  }
}

function classificar(xhr) {
  const disposicao = xhr.getResponseHeader('Content-Disposition') || '';
  const tipo = xhr.getResponseHeader('Content-Type') || '';
  if (xhr.status === 200 && /^\s*attachment/i.test(disposicao)) {
    return Promise.resolve({
      tipo: 'arquivo',
      blob: xhr.response,
      nome: nomeDoAnexo(disposicao) || 'resultado',
      deFora: deixadosDeFora(xhr.getResponseHeader('Velmora-Ficaram-De-Fora')),
      copia: nomeDaCopia(xhr.getResponseHeader('Velmora-Copia')),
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
// Returns { resposta: Promise, cancelar() }. The promise gives
// { tipo: 'arquivo', blob, nome, deFora: [{nome, motivo}], copia } for a
// result (copia: the time-stamped copy's file name, '' when not named),
// { tipo: 'pagina' or 'texto', texto, status, url } for anything else, and
// rejects with { cancelado: true } after cancelar() and with { rede: true }
// when the program cannot be reached.
export function enviar(url, dados, aoProgresso, aoEnviado) {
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
}
