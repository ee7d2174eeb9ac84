// Each tool's options chosen on its page as a user does (the keyboard for
// the split's modes), and the download checked: the split's members, the
// unlocked and the restricted PDF, a locked file merged under a name of
// the user's, and images on A4 pages with a margin.
import assert from 'node:assert/strict';
import {execFileSync} from 'node:child_process';
import fs from 'node:fs';
import path from 'node:path';
import {after, before, describe, test} from 'node:test';

import * as arq from '../lib/arquivos.mjs';
import {abrirNavegador, fotografar, novaPagina} from '../lib/navegador.mjs';
import {avisos, definirPasta, entrar, enviarEBaixar, guardar} from '../lib/passos.mjs';
import {ENDERECO, Programa} from '../lib/programa.mjs';

const pdf = (nome, textos, marcadores) =>
    ({name: nome, mimeType: 'application/pdf', buffer: arq.pdfComTextos(textos, marcadores)});

// What qpdf --show-encryption says of arquivo opened with senha.
function criptografia(arquivo, senha) {
  const args = senha ? ['--show-encryption', '--password=' + senha, arquivo] :
                       ['--show-encryption', arquivo];
  return execFileSync('qpdf', args, {encoding: 'utf8'});
}

describe('opções das ferramentas', {timeout: 300000}, () => {
  let programa, navegador, pagina, entradas;

  before(async () => {
    programa = await Programa.iniciar();
    entradas = fs.mkdtempSync(path.join(programa.raiz, 'entradas-'));
    navegador = await abrirNavegador();
    pagina = await novaPagina(navegador);
    await entrar(pagina);
    await definirPasta(pagina, path.join(programa.home, 'Resultados'));
  });

  after(async () => {
    if (navegador) await navegador.close();
    if (programa) await programa.encerrar();
  });

  const baixado = (download) => guardar(download, entradas);

  // The members of the archive and the texts of each one's pages.
  function membros(zip) {
    return arq.membrosDoZip(zip).map((membro) => {
      const arquivo = arq.gravar(entradas, 'membro-' + membro, arq.extrairDoZip(zip, membro));
      return membro + ': ' + arq.textosDasPaginas(arquivo).join(' ');
    });
  }

  test('separar: os modos escolhidos pelo teclado dão os membros de cada um', async () => {
    await pagina.goto(ENDERECO + '/separar');
    const intervalos = pagina.getByLabel('Intervalos de páginas');
    const cada = pagina.getByLabel('Páginas por arquivo');
    // Only the field of the mode chosen shows.
    assert.ok(await intervalos.isHidden());
    assert.ok(await cada.isHidden());
    const documento = pdf('livro.pdf', ['P1', 'P2', 'P3', 'P4', 'P5'], [
      {titulo: 'Começo', pagina: 0}, {titulo: 'Meio', pagina: 2}
    ]);

    await pagina.locator('[data-entrada]').setInputFiles(documento);
    await pagina.getByLabel('Uma página por arquivo').focus();
    await pagina.keyboard.press('ArrowDown');
    assert.ok(await pagina.getByLabel('Por intervalos').isChecked());
    assert.ok(await intervalos.isVisible());
    await pagina.keyboard.press('Tab');
    await pagina.keyboard.type('1-2, 5');
    assert.deepEqual(
        membros(await baixado(await enviarEBaixar(pagina, 'Separar páginas'))),
        ['pagina_001-002.pdf: P1 P2', 'pagina_005.pdf: P5']);

    await pagina.locator('[data-entrada]').setInputFiles(documento);
    await pagina.getByLabel('Por intervalos').focus();
    await pagina.keyboard.press('ArrowDown');
    assert.ok(await cada.isVisible());
    assert.ok(await intervalos.isHidden());
    await cada.fill('3');
    assert.deepEqual(
        membros(await baixado(await enviarEBaixar(pagina, 'Separar páginas'))),
        ['pagina_001-003.pdf: P1 P2 P3', 'pagina_004-005.pdf: P4 P5']);

    await pagina.locator('[data-entrada]').setInputFiles(documento);
    await pagina.getByLabel('A cada N páginas').focus();
    await pagina.keyboard.press('ArrowDown');
    assert.ok(await pagina.getByLabel('Por marcadores').isChecked());
    assert.deepEqual(await fotografar(pagina, 'opcoes_separar_marcadores'), []);
    assert.deepEqual(
        membros(await baixado(await enviarEBaixar(pagina, 'Separar páginas'))),
        ['01_Começo.pdf: P1 P2', '02_Meio.pdf: P3 P4 P5']);

    // A refusal of a mode shows on the page, and the file stays chosen.
    await pagina.locator('[data-entrada]').setInputFiles(pdf('curto.pdf', ['Só']));
    await pagina.getByRole('button', {name: 'Separar páginas'}).click();
    await pagina.locator('.aviso-erro').waitFor();
    assert.equal(await avisos(pagina), 'Este PDF não tem marcadores.');
  });

  test('separar: um PDF protegido é separado com a senha dele', async () => {
    await pagina.goto(ENDERECO + '/separar');
    await pagina.locator('[data-entrada]').setInputFiles({
      name: 'sigilo.pdf',
      mimeType: 'application/pdf',
      buffer: arq.pdfComSenha(entradas, ['S1', 'S2'], 'chave-42')
    });
    await pagina.getByLabel('Senha do PDF protegido').fill('chave-42');
    const zip = await baixado(await enviarEBaixar(pagina, 'Separar páginas'));
    assert.deepEqual(membros(zip), ['pagina_001.pdf: S1', 'pagina_002.pdf: S2']);
    const membro = arq.gravar(entradas, 'sigilo-1.pdf', arq.extrairDoZip(zip, 'pagina_001.pdf'));
    assert.match(criptografia(membro), /File is not encrypted/);
    // The password leaves the page with the result.
    assert.equal(await pagina.getByLabel('Senha do PDF protegido').inputValue(), '');
  });

  test('proteger: remover a senha e proibir impressão e cópia', async () => {
    await pagina.goto(ENDERECO + '/proteger');
    const restricoes = pagina.getByRole('group', {name: 'Proibir no PDF protegido'});
    assert.ok(await restricoes.isVisible());
    await pagina.getByLabel('Remover a senha').check();
    assert.ok(await restricoes.isHidden());
    await pagina.locator('[data-entrada]').setInputFiles({
      name: 'trancado.pdf',
      mimeType: 'application/pdf',
      buffer: arq.pdfComSenha(entradas, ['T1'], 'abc')
    });
    // A password of an existing PDF may be shorter than the ones given here.
    await pagina.getByLabel('Senha do PDF').fill('abc');
    const livre = await baixado(await enviarEBaixar(pagina, 'Remover senha'));
    assert.equal(path.basename(livre), 'baixado-desprotegido_trancado.pdf');
    assert.ok(!arq.exigeSenha(livre));
    assert.match(criptografia(livre), /File is not encrypted/);
    assert.deepEqual(arq.textosDasPaginas(livre), ['T1']);

    await pagina.locator('[data-entrada]').setInputFiles(pdf('aberto.pdf', ['A1']));
    await pagina.getByLabel('Senha do PDF').fill('qualquer');
    await pagina.getByRole('button', {name: 'Remover senha'}).click();
    await pagina.locator('.aviso-erro').waitFor();
    assert.equal(await avisos(pagina), 'Este PDF não tem senha.');

    await pagina.getByLabel('Proteger com senha').check();
    await pagina.getByLabel('Imprimir').check();
    await pagina.getByLabel('Copiar texto e imagens').check();
    await pagina.getByLabel('Senha do PDF').fill('segredo');
    assert.deepEqual(await fotografar(pagina, 'opcoes_proteger_restricoes'), []);
    const restrito = await baixado(await enviarEBaixar(pagina, 'Proteger PDF'));
    const mostrado = criptografia(restrito, 'segredo');
    assert.match(mostrado, /Supplied password is user password/);
    assert.match(mostrado, /print high resolution: not allowed/);
    assert.match(mostrado, /extract for any purpose: not allowed/);
    assert.match(mostrado, /modify anything: allowed/);
  });

  test('juntar: o nome vem preenchido, e um PDF protegido entra com a senha', async () => {
    await pagina.goto(ENDERECO + '/juntar');
    const nome = pagina.getByLabel('Nome do PDF final');
    assert.equal(await nome.inputValue(), 'pdfs_juntados');
    await pagina.locator('[data-entrada]').setInputFiles([
      pdf('a.pdf', ['A1']),
      {name: 'b.pdf', mimeType: 'application/pdf', buffer: arq.pdfComSenha(entradas, ['B1'], 'bb')},
    ]);
    await nome.fill('Contrato Março');
    await pagina.getByLabel('Senha dos PDFs protegidos').fill('bb');
    const download = await enviarEBaixar(pagina, 'Juntar PDFs');
    assert.equal(download.suggestedFilename(), 'Contrato_Março.pdf');
    const juntado = await baixado(download);
    assert.deepEqual(arq.textosDasPaginas(juntado), ['A1', 'B1']);
    assert.match(criptografia(juntado), /File is not encrypted/);
    assert.equal(
        arq.copiaComCarimbo(path.join(programa.home, 'Resultados'), 'Contrato_Março', '.pdf')
            .length,
        1);
  });

  test('imagens: páginas A4 com margem, com o nome escolhido', async () => {
    await pagina.goto(ENDERECO + '/imagens');
    assert.equal(await pagina.getByLabel('Nome do PDF final').inputValue(), 'imagens_convertidas');
    await pagina.locator('[data-entrada]').setInputFiles([
      arq.imagem(entradas, 'paisagem.png', 400, 300, 'tomato'),
      arq.imagem(entradas, 'retrato.jpg', 300, 400, 'steelblue'),
    ]);
    await pagina.getByLabel('A4').check();
    await pagina.getByLabel('Margem de 1 cm').check();
    await pagina.getByLabel('Nome do PDF final').fill('viagem');
    assert.deepEqual(await fotografar(pagina, 'opcoes_imagens_a4'), []);
    const download = await enviarEBaixar(pagina, 'Criar PDF');
    assert.equal(download.suggestedFilename(), 'viagem.pdf');
    const arquivo = await baixado(download);
    const tamanhos = execFileSync('pdfinfo', ['-f', '1', '-l', '2', arquivo], {encoding: 'utf8'})
                         .match(/Page +\d+ size: +[^\n]+/g)
                         .map((linha) => linha.replace(/ +/g, ' '));
    assert.deepEqual(tamanhos, [
      'Page 1 size: 841.89 x 595.276 pts (A4)',
      'Page 2 size: 595.276 x 841.89 pts (A4)',
    ]);
    assert.deepEqual(
        arq.imagensPorPagina(arquivo),
        [{pagina: 1, tamanho: '400x300'}, {pagina: 2, tamanho: '300x400'}]);
  });

  test('nenhum erro de script nas páginas', () => {
    assert.deepEqual(pagina.erros, []);
  });
});
