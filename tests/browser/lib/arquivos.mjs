// Inputs made at run time and the checks of what the tools give back, with
// the same command-line tools a person would trust: qpdf and poppler.
import {execFileSync, spawnSync} from 'node:child_process';
import fs from 'node:fs';
import path from 'node:path';

// A PDF text string in UTF-16BE with its byte-order mark, written in hex.
function textoPdf(texto) {
  const bytes = [0xfe, 0xff];
  for (let i = 0; i < texto.length; i++) bytes.push(texto.charCodeAt(i) >> 8, texto.charCodeAt(i) & 0xff);
  return '<' + Buffer.from(bytes).toString('hex') + '>';
}

// A PDF whose page n shows the text textos[n]; pdftotext reads it back.
// marcadores: its bookmarks, [{titulo, pagina (from 0)}], all on one level.
export function pdfComTextos(textos, marcadores = []) {
  const objetos = [];
  const paginas = textos.map((_, i) => 4 + i * 2);
  const raizDosMarcadores = 4 + textos.length * 2;
  objetos[1] = '<< /Type /Catalog /Pages 2 0 R' +
      (marcadores.length ? ` /Outlines ${raizDosMarcadores} 0 R` : '') + ' >>';
  objetos[2] = `<< /Type /Pages /Kids [${paginas.map((n) => n + ' 0 R').join(' ')}] /Count ${
      textos.length} >>`;
  objetos[3] = '<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>';
  textos.forEach((texto, i) => {
    const fluxo = `BT /F1 24 Tf 40 120 Td (${texto}) Tj ET`;
    objetos[4 + i * 2] = '<< /Type /Page /Parent 2 0 R /MediaBox [0 0 300 200] ' +
        `/Resources << /Font << /F1 3 0 R >> >> /Contents ${5 + i * 2} 0 R >>`;
    objetos[5 + i * 2] = `<< /Length ${fluxo.length} >>\nstream\n${fluxo}\nendstream`;
  });
  if (marcadores.length) {
    const item = (i) => raizDosMarcadores + 1 + i;
    objetos[raizDosMarcadores] = `<< /Type /Outlines /First ${item(0)} 0 R /Last ${
        item(marcadores.length - 1)} 0 R /Count ${marcadores.length} >>`;
    marcadores.forEach((m, i) => {
      objetos[item(i)] = `<< /Title ${textoPdf(m.titulo)} /Parent ${raizDosMarcadores} 0 R` +
          ` /Dest [${paginas[m.pagina]} 0 R /Fit]` + (i > 0 ? ` /Prev ${item(i - 1)} 0 R` : '') +
          (i < marcadores.length - 1 ? ` /Next ${item(i + 1)} 0 R` : '') + ' >>';
    });
  }
  let corpo = '%PDF-1.4\n';
  const posicoes = [];
  for (let n = 1; n < objetos.length; n++) {
    posicoes[n] = corpo.length;
    corpo += `${n} 0 obj\n${objetos[n]}\nendobj\n`;
  }
  const xref = corpo.length;
  corpo += `xref\n0 ${objetos.length}\n0000000000 65535 f \n`;
  for (let n = 1; n < objetos.length; n++)
    corpo += String(posicoes[n]).padStart(10, '0') + ' 00000 n \n';
  corpo += `trailer\n<< /Size ${objetos.length} /Root 1 0 R >>\nstartxref\n${xref}\n%%EOF\n`;
  return Buffer.from(corpo, 'latin1');
}

// pdfComTextos(textos) locked by qpdf with the password senha (AES-256).
export function pdfComSenha(pasta, textos, senha) {
  const aberto = gravar(pasta, 'aberto-' + senha + '.pdf', pdfComTextos(textos));
  const trancado = path.join(pasta, 'trancado-' + senha + '.pdf');
  execFileSync('qpdf', ['--encrypt', senha, senha, '256', '--', aberto, trancado]);
  return fs.readFileSync(trancado);
}

export function gravar(pasta, nome, conteudo) {
  const arquivo = path.join(pasta, nome);
  fs.writeFileSync(arquivo, conteudo);
  return arquivo;
}

// An image of largura x altura in one colour; the format follows the ending.
export function imagem(pasta, nome, largura, altura, cor) {
  const arquivo = path.join(pasta, nome);
  execFileSync('convert', ['-size', `${largura}x${altura}`, `xc:${cor}`, arquivo]);
  return arquivo;
}

// The text of each page, in order.
export function textosDasPaginas(arquivo, senha) {
  const args = senha ? ['-upw', senha] : [];
  const texto = execFileSync('pdftotext', [...args, '-layout', arquivo, '-'], {encoding: 'utf8'});
  return texto.split('\f').slice(0, -1).map((pagina) => pagina.trim());
}

// qpdf --requires-password: 0 when a password is needed to open the file.
export function exigeSenha(arquivo) {
  return spawnSync('qpdf', ['--requires-password', arquivo]).status === 0;
}

export function membrosDoZip(arquivo) {
  return execFileSync('unzip', ['-Z1', arquivo], {encoding: 'utf8'}).split('\n').filter(Boolean);
}

export function extrairDoZip(arquivo, membro) {
  return execFileSync('unzip', ['-p', arquivo, membro]);
}

// Width x height of the image on each page, from pdfimages -list.
export function imagensPorPagina(arquivo) {
  const linhas =
      execFileSync('pdfimages', ['-list', arquivo], {encoding: 'utf8'}).trim().split('\n').slice(2);
  return linhas.map((linha) => {
    const [pagina, , , largura, altura] = linha.trim().split(/\s+/);
    return {pagina: Number(pagina), tamanho: `${largura}x${altura}`};
  });
}

// The file of `pasta` whose name is base + "_" + the date-time stamp + ext.
export function copiaComCarimbo(pasta, base, extensao) {
  const padrao = new RegExp(`^${base}_\\d{8}_\\d{6}${extensao.replace('.', '\\.')}$`);
  return fs.readdirSync(pasta).filter((nome) => padrao.test(nome));
}

// The outline as qpdf reads it, one line per bookmark: two blanks per level,
// the title, "@" and its page (from 1) or "-", and "aberto" or "fechado" for
// one with bookmarks under it.
export function marcadores(arquivo) {
  const json = JSON.parse(execFileSync(
      'qpdf', ['--json', '--json-key=outlines', arquivo], {encoding: 'utf8'}));
  const linhas = [];
  const percorrer = (itens, nivel) => {
    for (const item of itens) {
      const estado = item.kids.length ? (item.open ? ' aberto' : ' fechado') : '';
      linhas.push(`${'  '.repeat(nivel)}${item.title} @${item.destpageposfrom1 ?? '-'}${estado}`);
      percorrer(item.kids, nivel + 1);
    }
  };
  percorrer(json.outlines, 0);
  return linhas;
}
