// Seeing the documents before sending them: each chosen PDF's first page,
// page count and lock, the tools' warnings that follow from them, the merge's
// strip of the result's pages, images the browser cannot show, sorting by
// name, cancelling while the program works, and "Abrir pasta" after a
// result. No request of the pages leaves the program's own origin.
import assert from 'node:assert/strict';
import {execFileSync} from 'node:child_process';
import fs from 'node:fs';
import path from 'node:path';
import {after, before, describe, test} from 'node:test';

import * as arq from '../lib/arquivos.mjs';
import {abrirNavegador, novaPagina, pastaDeSaida} from '../lib/navegador.mjs';
import {avisos, definirPasta, entrar, enviarEBaixar, nomesNaLista} from '../lib/passos.mjs';
import {ENDERECO, Programa} from '../lib/programa.mjs';

const pdf = (nome, textos) =>
    ({name: nome, mimeType: 'application/pdf', buffer: arq.pdfComTextos(textos)});
const paginas = (prefixo, n) => Array.from({length: n}, (_, i) => prefixo + (i + 1));

// Whether the picture in `quadro` was drawn: a canvas with some pixel that
// is not the page's white.
async function desenhada(quadro) {
  // Pictures are drawn as they come into view.
  await quadro.scrollIntoViewIfNeeded();
  await quadro.locator('canvas').waitFor({timeout: 20000});
  return quadro.locator('canvas').evaluate((tela) => {
    const {data} = tela.getContext('2d').getImageData(0, 0, tela.width, tela.height);
    for (let i = 0; i < data.length; i += 4) {
      if (data[i + 3] > 0 && (data[i] < 200 || data[i + 1] < 200 || data[i + 2] < 200)) return true;
    }
    return false;
  });
}

describe('prévias', {timeout: 600000}, () => {
  let programa, navegador, pagina, entradas, pastaSaida;
  const foraDaOrigem = [];

  before(async () => {
    programa = await Programa.iniciar();
    entradas = fs.mkdtempSync(path.join(programa.raiz, 'entradas-'));
    pastaSaida = path.join(programa.home, 'Resultados');
    navegador = await abrirNavegador();
    pagina = await novaPagina(navegador);
    pagina.context().on('request', (pedido) => {
      const url = pedido.url();
      if (!url.startsWith(ENDERECO + '/') && !/^(blob|data):/.test(url)) foraDaOrigem.push(url);
    });
    await entrar(pagina);
    await definirPasta(pagina, pastaSaida);
  });

  after(async () => {
    if (navegador) await navegador.close();
    if (programa) await programa.encerrar();
  });

  const item = (nome) =>
      pagina.locator('[data-lista] .item').filter({has: pagina.getByText(nome, {exact: true})});

  test('proteger: a primeira página, a contagem de páginas do qpdf e o cadeado antes de enviar', async () => {
    await pagina.goto(ENDERECO + '/proteger');
    const arquivo = arq.gravar(entradas, 'contrato.pdf', arq.pdfComTextos(paginas('Clausula ', 12)));
    const doQpdf = execFileSync('qpdf', ['--show-npages', arquivo], {encoding: 'utf8'}).trim();
    await pagina.locator('[data-entrada]').setInputFiles(arquivo);
    const quadro = pagina.locator('[data-lista]').getByRole('img', {name: 'Página 1 de contrato.pdf'});
    assert.ok(await desenhada(quadro), 'a miniatura ficou em branco');
    await item('contrato.pdf').getByText(/páginas?$/).waitFor();
    assert.equal(await item('contrato.pdf').locator('.item-meta').innerText(), `${
        (await item('contrato.pdf').locator('.item-tamanho').innerText())}\n${doQpdf} páginas`);

    const enviados = [];
    const anotar = (pedido) => pedido.method() === 'POST' && enviados.push(pedido.url());
    pagina.on('request', anotar);
    await pagina.locator('[data-entrada]').setInputFiles({
      name: 'trancado.pdf',
      mimeType: 'application/pdf',
      buffer: arq.pdfComSenha(entradas, ['Secreto'], 'chave'),
    });
    await item('trancado.pdf').locator('.item-trancado').waitFor();
    assert.equal(await item('trancado.pdf').locator('.item-trancado').innerText(), 'protegido por senha');
    assert.equal(await item('trancado.pdf').locator('.item-aviso').innerText(), 'PDF já está protegido por senha.');
    assert.ok(await pagina.getByRole('img', {name: 'trancado.pdf: protegido por senha'}).isVisible());
    assert.equal(await pagina.locator('[data-anuncio]').innerText(), 'trancado.pdf: PDF já está protegido por senha.');
    pagina.off('request', anotar);
    assert.deepEqual(enviados, []);
  });

  test('separar: avisa de mais de 500 páginas e de um arquivo trancado', async () => {
    await pagina.goto(ENDERECO + '/separar');
    await pagina.locator('[data-entrada]').setInputFiles(pdf('grosso.pdf', paginas('P', 600)));
    await item('grosso.pdf').locator('.item-aviso').waitFor();
    assert.equal(await item('grosso.pdf').locator('.item-aviso').innerText(),
                 'PDF com muitas páginas. Limite: 500 páginas.');
    assert.match(await item('grosso.pdf').locator('.item-meta').innerText(), /600 páginas/);
    // The program still refuses it in its own words: the page only warned earlier.
    await pagina.getByRole('button', {name: 'Separar páginas'}).click();
    await pagina.locator('#avisos .aviso-erro').waitFor();
    assert.equal(await avisos(pagina), 'PDF com muitas páginas. Limite: 500 páginas.');

    await pagina.locator('[data-entrada]').setInputFiles({
      name: 'trancado.pdf',
      mimeType: 'application/pdf',
      buffer: arq.pdfComSenha(entradas, ['Secreto'], 'chave2'),
    });
    await item('trancado.pdf').locator('.item-aviso').waitFor();
    assert.equal(await item('trancado.pdf').locator('.item-aviso').innerText(),
                 'PDF está protegido por senha. Desproteja primeiro.');
  });

  test('juntar: a faixa de páginas segue a ordem, sem o trancado, e ordenar por nome dá 1, 2, 10', async () => {
    await pagina.goto(ENDERECO + '/juntar');
    await pagina.locator('[data-entrada]').setInputFiles([
      pdf('capitulo 10.pdf', ['X1']),
      pdf('capitulo 2.pdf', ['B1', 'B2']),
      {name: 'trancado.pdf', mimeType: 'application/pdf', buffer: arq.pdfComSenha(entradas, ['S'], 'chave3')},
      pdf('Capitulo 1.pdf', ['A1']),
    ]);
    const faixa = () => pagina.locator('[data-faixa-paginas] .previa').evaluateAll(
        (quadros) => quadros.map((q) => q.getAttribute('aria-label')));
    await item('trancado.pdf').locator('.item-aviso').waitFor();
    assert.equal(await item('trancado.pdf').locator('.item-aviso').innerText(), 'Fica de fora do PDF final.');
    await pagina.locator('[data-faixa-total]').filter({hasText: '(4 páginas)'}).waitFor();
    assert.deepEqual(await faixa(), [
      'Página 1 de capitulo 10.pdf', 'Página 1 de capitulo 2.pdf', 'Página 2 de capitulo 2.pdf',
      'Página 1 de Capitulo 1.pdf',
    ]);
    assert.equal(await pagina.locator('[data-faixa-total]').innerText(), '(4 páginas)');
    assert.ok(await desenhada(pagina.locator('[data-faixa-paginas] .previa').first()));

    await pagina.getByRole('button', {name: 'Mover capitulo 2.pdf para cima'}).click();
    await pagina.waitForFunction(() => document.querySelector('[data-faixa-paginas] .previa')
        .getAttribute('aria-label') === 'Página 1 de capitulo 2.pdf');
    assert.deepEqual(await faixa(), [
      'Página 1 de capitulo 2.pdf', 'Página 2 de capitulo 2.pdf', 'Página 1 de capitulo 10.pdf',
      'Página 1 de Capitulo 1.pdf',
    ]);

    // From the keyboard.
    await pagina.getByRole('button', {name: 'Ordenar por nome'}).focus();
    await pagina.keyboard.press('Enter');
    assert.deepEqual(await nomesNaLista(pagina),
                     ['Capitulo 1.pdf', 'capitulo 2.pdf', 'capitulo 10.pdf', 'trancado.pdf']);
    assert.match(await pagina.locator('[data-anuncio]').innerText(), /^Lista ordenada por nome\./);
    assert.equal(await pagina.evaluate(() => document.activeElement.textContent), 'Ordenar por nome');
    await pagina.waitForFunction(() => document.querySelector('[data-faixa-paginas] .previa')
        .getAttribute('aria-label') === 'Página 1 de Capitulo 1.pdf');
    assert.deepEqual(await faixa(), [
      'Página 1 de Capitulo 1.pdf', 'Página 1 de capitulo 2.pdf', 'Página 2 de capitulo 2.pdf',
      'Página 1 de capitulo 10.pdf',
    ]);
    // Dragging still works on the sorted list, and the strip follows.
    await item('capitulo 10.pdf').dragTo(item('Capitulo 1.pdf'), {targetPosition: {x: 30, y: 4}});
    assert.deepEqual(await nomesNaLista(pagina),
                     ['capitulo 10.pdf', 'Capitulo 1.pdf', 'capitulo 2.pdf', 'trancado.pdf']);
    await pagina.waitForFunction(() => document.querySelector('[data-faixa-paginas] .previa')
        .getAttribute('aria-label') === 'Página 1 de capitulo 10.pdf');

    const juntado = path.join(entradas, 'juntado.pdf');
    await (await enviarEBaixar(pagina, 'Juntar PDFs')).saveAs(juntado);
    assert.deepEqual(arq.textosDasPaginas(juntado), ['X1', 'A1', 'B1', 'B2']);
  });

  test('"Abrir pasta" pede ao gerenciador de arquivos a pasta de saída', async () => {
    const antes = programa.abertos().length;
    await pagina.getByRole('button', {name: 'Abrir pasta'}).click();
    await pagina.locator('[data-situacao-pasta]').filter({hasText: /./}).waitFor();
    assert.equal(await pagina.locator('[data-situacao-pasta]').innerText(),
                 'Pasta aberta no gerenciador de arquivos.');
    assert.deepEqual(programa.abertos().slice(antes), [pastaSaida]);
  });

  test('a senha digitada para os trancados abre a prévia e tira o aviso; a errada o traz de volta', async () => {
    const cofre = () => ({
      name: 'cofre.pdf',
      mimeType: 'application/pdf',
      buffer: arq.pdfComSenha(entradas, ['C1', 'C2'], 'abre-te'),
    });
    const aviso = () => item('cofre.pdf').locator('.item-aviso');
    const total = (texto) => pagina.locator('[data-faixa-total]').filter({hasText: texto}).waitFor();

    await pagina.goto(ENDERECO + '/juntar');
    await pagina.locator('[data-entrada]').setInputFiles([pdf('aberto.pdf', ['A1']), cofre()]);
    await aviso().waitFor();
    await total('(1 página)');
    const senha = pagina.getByLabel('Senha dos PDFs protegidos (se houver)');
    await senha.fill('abre-te');
    await total('(3 páginas)');
    await pagina.locator('[data-anuncio]').filter({hasText: 'cofre.pdf: abre com a senha digitada.'}).waitFor();
    assert.equal(await aviso().count(), 0);
    assert.match(await item('cofre.pdf').locator('.item-meta').innerText(), /2 páginas\s+protegido por senha/);
    assert.ok(await desenhada(pagina.locator('[data-lista]').getByRole('img', {name: 'Página 1 de cofre.pdf'})));
    await senha.fill('errada');
    await aviso().waitFor();
    assert.equal(await aviso().innerText(), 'Fica de fora do PDF final.');
    await total('(1 página)');
    await senha.fill('abre-te');
    await total('(3 páginas)');
    const juntado = path.join(entradas, 'com-senha.pdf');
    await (await enviarEBaixar(pagina, 'Juntar PDFs')).saveAs(juntado);
    assert.deepEqual(arq.textosDasPaginas(juntado), ['A1', 'C1', 'C2']);

    await pagina.goto(ENDERECO + '/separar');
    await pagina.locator('[data-entrada]').setInputFiles(cofre());
    await aviso().waitFor();
    assert.equal(await aviso().innerText(), 'PDF está protegido por senha. Desproteja primeiro.');
    await pagina.getByLabel('Senha do PDF protegido (se houver)').fill('abre-te');
    await aviso().waitFor({state: 'detached'});
    assert.match(await item('cofre.pdf').locator('.item-meta').innerText(), /2 páginas/);

    // Proteger warns of what its action refuses: a locked file to protect,
    // a file without a password to take one off.
    await pagina.goto(ENDERECO + '/proteger');
    await pagina.getByLabel('Remover a senha').check();
    await pagina.locator('[data-entrada]').setInputFiles(pdf('aberto.pdf', ['A1']));
    await item('aberto.pdf').locator('.item-aviso').waitFor();
    assert.equal(await item('aberto.pdf').locator('.item-aviso').innerText(), 'Este PDF não tem senha.');
    await pagina.getByLabel('Proteger com senha').check();
    await item('aberto.pdf').locator('.item-aviso').waitFor({state: 'detached'});
    await pagina.locator('[data-entrada]').setInputFiles(cofre());
    await aviso().waitFor();
    assert.equal(await aviso().innerText(), 'PDF já está protegido por senha.');
    await pagina.getByLabel('Remover a senha').check();
    await aviso().waitFor({state: 'detached'});
  });

  test('imagens: TIFF tem um ícone e o nome do formato, e ordenar por nome dá 1, 2, 10', async () => {
    await pagina.goto(ENDERECO + '/imagens');
    await pagina.locator('[data-entrada]').setInputFiles([
      arq.imagem(entradas, 'foto 10.png', 40, 30, 'tomato'),
      arq.imagem(entradas, 'foto 2.tiff', 40, 30, 'khaki'),
      arq.imagem(entradas, 'foto 1.jpg', 40, 30, 'steelblue'),
    ]);
    const tiff = pagina.getByRole('img', {name: 'Imagem foto 2.tiff: sem prévia (TIFF)'});
    await tiff.waitFor();
    assert.equal(await tiff.innerText(), 'TIFF');
    assert.equal(await tiff.locator('svg').count(), 1);
    await pagina.getByRole('button', {name: 'Ordenar por nome'}).click();
    assert.deepEqual(await nomesNaLista(pagina), ['foto 1.jpg', 'foto 2.tiff', 'foto 10.png']);
    await pagina.getByRole('button', {name: 'Mover foto 10.png para antes'}).click();
    assert.deepEqual(await nomesNaLista(pagina), ['foto 1.jpg', 'foto 10.png', 'foto 2.tiff']);
  });

  test('cancelar enquanto o programa trabalha: nada baixado, nada na pasta de trabalho', async () => {
    await pagina.goto(ENDERECO + '/juntar');
    // Enough pages that the merge takes a while after the upload.
    const muitos = Array.from({length: 40}, (_, i) => pdf(`parte ${i + 1}.pdf`, paginas('p', 400)));
    await pagina.locator('[data-entrada]').setInputFiles(muitos);
    const copiasAntes = fs.readdirSync(pastaSaida).length;
    // Results of earlier requests stay there until the next sweep.
    const naPastaDeTrabalho = fs.readdirSync(programa.pastaDeTrabalho).sort();
    const baixados = [];
    pagina.on('download', (d) => baixados.push(d));
    await pagina.getByRole('button', {name: 'Juntar PDFs'}).click();
    await pagina.locator('[data-progresso-texto]').filter({hasText: 'Processando'}).waitFor();
    assert.ok(await pagina.getByRole('button', {name: 'Cancelar'}).isVisible());
    assert.equal(await pagina.evaluate(() => document.activeElement.textContent), 'Cancelar');
    await pagina.keyboard.press('Escape');
    await pagina.locator('#avisos .aviso').waitFor();
    assert.equal(await avisos(pagina), 'Cancelado. O Velmora parou o processamento e nada foi baixado.');
    assert.equal(await pagina.locator('[data-anuncio]').innerText(),
                 'Cancelado. O Velmora parou o processamento e nada foi baixado.');
    assert.equal((await nomesNaLista(pagina)).length, 40);
    assert.ok(await programa.esperarTexto('⏹️  Pedido de /juntar cancelado pelo navegador', 20000),
              programa.console);
    await new Promise((resolver) => setTimeout(resolver, 500));
    assert.deepEqual(fs.readdirSync(programa.pastaDeTrabalho).sort(), naPastaDeTrabalho);
    assert.equal(fs.readdirSync(pastaSaida).length, copiasAntes);
    assert.deepEqual(baixados, []);
    pagina.removeAllListeners('download');
  });

  test('medidas: a primeira miniatura de um PDF de 20 páginas e a página com 50 arquivos', async () => {
    await pagina.goto(ENDERECO + '/juntar');
    const vinte = () => arq.pdfComTextos(paginas('Pagina ', 20));
    let inicio = Date.now();
    await pagina.locator('[data-entrada]').setInputFiles({name: 'vinte.pdf', mimeType: 'application/pdf', buffer: vinte()});
    await desenhada(pagina.locator('[data-lista]').getByRole('img', {name: 'Página 1 de vinte.pdf'}));
    const primeira = Date.now() - inicio;
    await pagina.getByRole('button', {name: 'Remover todos'}).click();

    // How long the page's thread is held at a time while fifty files of
    // twenty pages are read and drawn, and how quickly a key press and a
    // move are answered meanwhile.
    await pagina.evaluate(() => {
      window.__atrasos = [];
      let antes = performance.now();
      window.__relogio = setInterval(() => {
        const agora = performance.now();
        window.__atrasos.push(agora - antes - 20);
        antes = agora;
      }, 20);
    });
    inicio = Date.now();
    await pagina.locator('[data-entrada]').setInputFiles(
        Array.from({length: 50}, (_, i) => ({name: `doc ${i + 1}.pdf`, mimeType: 'application/pdf', buffer: vinte()})));
    // A move from the keyboard while the files are being read.
    await pagina.getByRole('button', {name: 'Mover doc 2.pdf para cima'}).focus();
    const tecla = await pagina.evaluate(() => performance.now());
    await pagina.keyboard.press('Enter');
    await pagina.waitForFunction(
        () => document.querySelector('[data-lista] .item-nome').textContent === 'doc 2.pdf');
    const mover = Math.round((await pagina.evaluate(() => performance.now())) - tecla);
    await pagina.locator('[data-faixa-total]').filter({hasText: '(1.000 páginas)'}).waitFor({timeout: 60000});
    const todas = Date.now() - inicio;
    await pagina.locator('[data-faixa]').scrollIntoViewIfNeeded();
    await pagina.locator('[data-faixa-paginas]').evaluate((faixa) => faixa.scrollBy(3000, 0));
    await pagina.waitForFunction(() => document.querySelectorAll('[data-faixa-paginas] canvas').length > 0);
    await new Promise((resolver) => setTimeout(resolver, 1000));
    const atrasos = await pagina.evaluate(() => {
      clearInterval(window.__relogio);
      const lista = window.__atrasos.slice().sort((a, b) => a - b);
      delete window.__atrasos;
      delete window.__relogio;
      return {maximo: lista[lista.length - 1], p95: lista[Math.floor(lista.length * 0.95)]};
    });
    const desenhadas = await pagina.locator('[data-faixa-paginas] canvas').count();
    const medidas = `primeira miniatura de um PDF de 20 páginas: ${primeira} ms; ` +
        `com 50 arquivos de 20 páginas: mover um item pelo teclado ${mover} ms, ` +
        `todos lidos e a faixa montada em ${todas} ms, ` +
        `maior atraso do relógio da página ${Math.round(atrasos.maximo)} ms (p95 ${Math.round(atrasos.p95)} ms), ` +
        `${desenhadas} de 1000 páginas da faixa desenhadas`;
    console.log('# ' + medidas);
    fs.writeFileSync(path.join(pastaDeSaida(), 'medidas.txt'), medidas + '\n');
    assert.ok(desenhadas > 0 && desenhadas < 1000, `${desenhadas} páginas da faixa desenhadas`);
    // Pages far along the strip are laid out and drawn once scrolled to.
    await pagina.locator('[data-faixa-paginas]').evaluate((faixa) => faixa.scrollTo(faixa.scrollWidth, 0));
    await pagina.getByRole('img', {name: 'Página 20 de doc 50.pdf'}).waitFor();
    assert.ok(await desenhada(pagina.getByRole('img', {name: 'Página 20 de doc 50.pdf'})));
    assert.equal(await pagina.locator('[data-faixa-paginas] .faixa-pagina').last().innerText(), '1000');
  });

  test('nenhum pedido sai da origem do programa, e nenhum erro de script', () => {
    assert.deepEqual(foraDaOrigem, []);
    assert.deepEqual(pagina.erros, []);
  });
});
