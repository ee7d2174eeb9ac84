// Each tool from the choice of files to a downloaded result whose content
// is checked, with the output folder set first (typed and through the
// folder dialog) and its guard met once.
import assert from 'node:assert/strict';
import fs from 'node:fs';
import path from 'node:path';
import {after, before, describe, test} from 'node:test';

import * as arq from '../lib/arquivos.mjs';
import {abrirNavegador, novaPagina, pastaDeSaida} from '../lib/navegador.mjs';
import {avisos, definirPasta, entrar, enviarEBaixar, guardar, nomesNaLista, soltarArquivos} from '../lib/passos.mjs';
import {ENDERECO, Programa} from '../lib/programa.mjs';

const pdf = (nome, textos) =>
    ({name: nome, mimeType: 'application/pdf', buffer: arq.pdfComTextos(textos)});

describe('ferramentas', {timeout: 300000}, () => {
  let programa, navegador, pagina, entradas, pastaSaida;

  before(async () => {
    // No Downloads folder in this home: until the user sets one, the folder
    // in force does not exist.
    programa = await Programa.iniciar();
    entradas = fs.mkdtempSync(path.join(programa.raiz, 'entradas-'));
    pastaSaida = path.join(programa.home, 'Resultados');
    navegador = await abrirNavegador();
    pagina = await novaPagina(navegador);
    await entrar(pagina);
  });

  after(async () => {
    if (navegador) await navegador.close();
    if (programa) await programa.encerrar();
  });

  const baixado = (download) => guardar(download, entradas);

  async function confirmarCopia(base, extensao) {
    const copias = arq.copiaComCarimbo(pastaSaida, base, extensao);
    assert.equal(
        copias.length, 1, `cópia ${base}_<data>${extensao} em ${fs.readdirSync(pastaSaida)}`);
    const resultado = await pagina.locator('[data-resultado]').innerText();
    assert.match(resultado, /O download de “.+” começou\./);
    assert.ok(
        resultado.includes('Uma cópia com a data e a hora no nome foi salva em ' + pastaSaida),
        resultado);
  }

  test(
      'sem pasta de saída, a ferramenta leva às configurações com o aviso uma só vez', async () => {
        await pagina.goto(ENDERECO + '/proteger');
        assert.match(await pagina.locator('#pasta').innerText(), /Pasta de saída não definida\./);
        await pagina.locator('[data-entrada]').setInputFiles(pdf('nota.pdf', ['Nota']));
        await pagina.getByLabel('Senha do PDF').fill('segredo');
        await pagina.getByRole('button', {name: 'Proteger PDF'}).click();
        await pagina.waitForURL(ENDERECO + '/config/salvar');
        assert.equal(await avisos(pagina), 'Defina a pasta de saída primeiro.');
        await pagina.reload();
        assert.equal(await avisos(pagina), '');
        assert.equal(fs.readdirSync(programa.pastaDeTrabalho).length, 0);
      });

  test('a pasta de saída é definida pela janela do sistema e digitando o caminho', async () => {
    const escolhida = path.join(programa.home, 'Escolhida');
    fs.mkdirSync(escolhida);
    programa.responderDialogo(escolhida);
    await pagina.goto(ENDERECO + '/config/salvar');
    await Promise.all([
      pagina.waitForEvent('load'), pagina.getByRole('button', {name: 'Escolher pasta…'}).click()
    ]);
    assert.equal(await avisos(pagina), 'Pasta definida: ' + escolhida);
    assert.equal(await pagina.locator('.pasta-em-uso .caminho').innerText(), escolhida);

    programa.responderDialogo('');
    await Promise.all([
      pagina.waitForEvent('load'), pagina.getByRole('button', {name: 'Escolher pasta…'}).click()
    ]);
    assert.equal(await avisos(pagina), 'Nenhuma pasta selecionada.');

    // A folder that does not exist yet is made.
    await definirPasta(pagina, pastaSaida);
    assert.equal(await pagina.locator('.selo').innerText(), 'Pronta para receber as cópias.');
    await pagina.goto(ENDERECO + '/proteger');
    assert.equal(await pagina.locator('#pasta .caminho').innerText(), pastaSaida);
  });

  // The page refuses these forms itself, before sending anything, in the
  // words the program gives for the same form: both come from the program.
  test('as recusas que a página dá antes de enviar são as do programa', async () => {
    const casos = [
      // tool, files chosen, password typed (null: no password field), refusal
      ['proteger', [], 'segredo', 'Nenhum arquivo selecionado.'],
      ['proteger', ['a.pdf'], '   ', 'Arquivo e senha são obrigatórios.'],
      ['proteger', ['a.pdf'], ' abc ', 'Senha deve ter pelo menos 4 caracteres.'],
      ['separar', [], null, 'Nenhum arquivo selecionado.'],
      ['juntar', ['a.pdf'], null, 'Selecione pelo menos 2 arquivos PDF.'],
      ['imagens', [], null, 'Nenhuma imagem selecionada.'],
    ];
    const conteudo = arq.pdfComTextos(['x']).toString('base64');
    for (const [ferramenta, arquivos, senha, texto] of casos) {
      const nome = `${ferramenta} ${JSON.stringify(arquivos)} ${senha}`;
      await pagina.goto(ENDERECO + '/' + ferramenta);
      const enviados = [];
      const anotar = (pedido) => pedido.method() === 'POST' && enviados.push(pedido.url());
      pagina.on('request', anotar);
      if (arquivos.length) {
        await pagina.locator('[data-entrada]').setInputFiles(arquivos.map((n) => pdf(n, ['x'])));
      }
      if (senha !== null) await pagina.getByLabel('Senha do PDF').fill(senha);
      await pagina.locator('form[data-ferramenta] [data-enviar]').click();
      await pagina.locator('#avisos .aviso-erro').waitFor();
      const naPagina = await avisos(pagina);
      pagina.off('request', anotar);
      assert.deepEqual(enviados, [], `${nome}: a página enviou o formulário`);

      // The same form sent to the program, as the page would send it.
      const doPrograma = await pagina.evaluate(async ({arquivos, senha, conteudo}) => {
        const form = document.querySelector('form[data-ferramenta]');
        const dados = new FormData();
        if (senha !== null) dados.append('senha', senha);
        const bytes = Uint8Array.from(atob(conteudo), (c) => c.charCodeAt(0));
        for (const n of arquivos) dados.append(form.dataset.campo, new File([bytes], n));
        if (form.dataset.ordem) {
          for (const n of arquivos) dados.append(form.dataset.ordem, n);
        }
        const resposta = await fetch(form.action, {method: 'POST', body: dados});
        const doc = new DOMParser().parseFromString(await resposta.text(), 'text/html');
        return doc.querySelector('#avisos .aviso-erro')?.textContent ?? '(sem recusa)';
      }, {arquivos, senha, conteudo});
      assert.equal(naPagina, doPrograma, nome);
      assert.equal(doPrograma, texto, nome);
    }
  });

  test('proteger: o PDF baixado só abre com a senha', async () => {
    await pagina.goto(ENDERECO + '/proteger');
    await pagina.locator('[data-entrada]').setInputFiles(pdf('contrato.pdf', [
      'Clausula um', 'Clausula dois'
    ]));
    assert.deepEqual(await nomesNaLista(pagina), ['contrato.pdf']);
    await pagina.getByLabel('Senha do PDF').fill('  cofre42  ');
    const download = await enviarEBaixar(pagina, 'Proteger PDF');
    assert.equal(download.suggestedFilename(), 'protegido_contrato.pdf');
    const arquivo = await baixado(download);
    assert.ok(arq.exigeSenha(arquivo));
    assert.deepEqual(arq.textosDasPaginas(arquivo, 'cofre42'), ['Clausula um', 'Clausula dois']);
    await confirmarCopia('protegido_contrato', '.pdf');
    assert.deepEqual(await nomesNaLista(pagina), []);

    // A name in another script is kept, in the download and in the copy.
    await pagina.locator('[data-entrada]').setInputFiles(pdf('合同 março.pdf', ['Acordo']));
    await pagina.getByLabel('Senha do PDF').fill('cofre42');
    const outro = await enviarEBaixar(pagina, 'Proteger PDF');
    assert.equal(outro.suggestedFilename(), 'protegido_合同_março.pdf');
    assert.deepEqual(arq.textosDasPaginas(await baixado(outro), 'cofre42'), ['Acordo']);
    assert.equal(arq.copiaComCarimbo(pastaSaida, 'protegido_合同_março', '.pdf').length, 1);
  });

  test('uma recusa aparece na página e o arquivo escolhido continua na lista', async () => {
    await pagina.goto(ENDERECO + '/proteger');
    const protegido = fs.readFileSync(path.join(entradas, 'baixado-protegido_contrato.pdf'));
    await pagina.locator('[data-entrada]')
        .setInputFiles({name: 'de-novo.pdf', mimeType: 'application/pdf', buffer: protegido});
    await pagina.getByLabel('Senha do PDF').fill('outra-senha');
    await pagina.getByRole('button', {name: 'Proteger PDF'}).click();
    await pagina.locator('.aviso-erro').waitFor();
    assert.equal(await avisos(pagina), 'PDF já está protegido por senha.');
    assert.equal(pagina.url(), ENDERECO + '/proteger');
    assert.deepEqual(await nomesNaLista(pagina), ['de-novo.pdf']);
  });

  test('separar: um PDF solto na área vira um ZIP com uma página por membro', async () => {
    await pagina.goto(ENDERECO + '/separar');
    await soltarArquivos(pagina, [{
                           nome: 'relatorio.pdf',
                           tipo: 'application/pdf',
                           conteudo: arq.pdfComTextos(['P1', 'P2', 'P3'])
                         }]);
    assert.deepEqual(await nomesNaLista(pagina), ['relatorio.pdf']);
    const download = await enviarEBaixar(pagina, 'Separar páginas');
    assert.equal(download.suggestedFilename(), 'paginas_relatorio.zip');
    const zip = await baixado(download);
    const membros = arq.membrosDoZip(zip);
    assert.deepEqual(membros, ['pagina_001.pdf', 'pagina_002.pdf', 'pagina_003.pdf']);
    membros.forEach((membro, i) => {
      const pagina1 = arq.gravar(entradas, 'membro-' + membro, arq.extrairDoZip(zip, membro));
      assert.deepEqual(arq.textosDasPaginas(pagina1), ['P' + (i + 1)]);
    });
    await confirmarCopia('paginas_relatorio', '.zip');
  });

  test('juntar: a ordem escolhida arrastando e com as setas é a ordem das páginas', async () => {
    await pagina.goto(ENDERECO + '/juntar');
    await pagina.locator('[data-entrada]').setInputFiles([
      pdf('a.pdf', ['A1']), pdf('b.pdf', ['B1', 'B2']), pdf('c.pdf', ['C1'])
    ]);
    assert.deepEqual(await nomesNaLista(pagina), ['a.pdf', 'b.pdf', 'c.pdf']);
    const item = (nome) =>
        pagina.locator('[data-lista] .item').filter({has: pagina.getByText(nome, {exact: true})});
    // c.pdf dragged onto the upper half of a.pdf goes before it.
    await item('c.pdf').dragTo(item('a.pdf'), {targetPosition: {x: 30, y: 4}});
    assert.deepEqual(await nomesNaLista(pagina), ['c.pdf', 'a.pdf', 'b.pdf']);
    await pagina.getByRole('button', {name: 'Mover b.pdf para cima'}).click();
    assert.deepEqual(await nomesNaLista(pagina), ['c.pdf', 'b.pdf', 'a.pdf']);
    // The focus stays with the moved file, so the keyboard can go on moving it.
    assert.equal(
        await pagina.evaluate(() => document.activeElement.getAttribute('aria-label')),
        'Mover b.pdf para cima');
    const download = await enviarEBaixar(pagina, 'Juntar PDFs');
    assert.equal(download.suggestedFilename(), 'pdfs_juntados.pdf');
    assert.deepEqual(arq.textosDasPaginas(await baixado(download)), ['C1', 'B1', 'B2', 'A1']);
    await confirmarCopia('pdfs_juntados', '.pdf');
  });

  test('juntar: cada arquivo vira um marcador, com os marcadores dele dentro', async () => {
    await pagina.goto(ENDERECO + '/juntar');
    const capitulo = arq.pdfComTextos(
        ['C1', 'C2'], [{titulo: 'Introdução', pagina: 0}, {titulo: 'Conclusão', pagina: 1}]);
    await pagina.locator('[data-entrada]').setInputFiles([
      {name: 'Capítulo.pdf', mimeType: 'application/pdf', buffer: capitulo},
      pdf('Capítulo.pdf', ['X1']),
    ]);
    assert.deepEqual(await nomesNaLista(pagina), ['Capítulo.pdf', 'Capítulo (2).pdf']);
    const juntado = await baixado(await enviarEBaixar(pagina, 'Juntar PDFs'));
    assert.deepEqual(arq.textosDasPaginas(juntado), ['C1', 'C2', 'X1']);
    assert.deepEqual(arq.marcadores(juntado), [
      'Capítulo @1 fechado',
      '  Introdução @1',
      '  Conclusão @2',
      'Capítulo (2) @3',
    ]);
  });

  test('juntar: a página diz quais arquivos ficaram de fora e por quê', async () => {
    await pagina.goto(ENDERECO + '/juntar');
    await pagina.locator('[data-entrada]').setInputFiles([
      pdf('a.pdf', ['A1']),
      {
        name: 'contrato.pdf',
        mimeType: 'application/pdf',
        buffer: arq.pdfComSenha(entradas, ['Secreto'], 'chave')
      },
      pdf('合同.pdf', ['H1']),
      {name: 'ruim.pdf', mimeType: 'application/pdf', buffer: Buffer.from('isto não é um PDF')},
    ]);
    const juntado = await baixado(await enviarEBaixar(pagina, 'Juntar PDFs'));
    assert.deepEqual(arq.textosDasPaginas(juntado), ['A1', 'H1']);
    assert.equal(
        await pagina.locator('[data-resultado] [data-fora]').innerText(),
        '2 arquivos ficaram de fora: contrato.pdf (protegido por senha), ruim.pdf (danificado)');
    assert.match(await pagina.locator('.resultado-titulo').innerText(), /^Pronto!/);
    await pagina.screenshot({path: path.join(pastaDeSaida(), 'juntar_de_fora_800x600.png')});
    // The next result that leaves nothing out says nothing of the kind.
    await pagina.locator('[data-entrada]').setInputFiles([
      pdf('a.pdf', ['A1']), pdf('b.pdf', ['B1'])
    ]);
    await enviarEBaixar(pagina, 'Juntar PDFs');
    assert.equal(await pagina.locator('[data-resultado] [data-fora]').count(), 0);
    assert.doesNotMatch(await pagina.locator('[data-resultado]').innerText(), /null/);
  });

  test('imagens: as miniaturas na ordem escolhida, sem a removida, viram as páginas', async () => {
    await pagina.goto(ENDERECO + '/imagens');
    const arquivos = [
      arq.imagem(entradas, 'largo.png', 120, 80, 'tomato'),
      arq.imagem(entradas, 'alto.jpg', 80, 120, 'steelblue'),
      arq.imagem(entradas, 'sobra.bmp', 50, 50, 'gray'),
      arq.imagem(entradas, 'quadrado.webp', 100, 100, 'gold'),
    ];
    await pagina.locator('[data-entrada]').setInputFiles(arquivos);
    assert.equal(await pagina.locator('[data-lista] .miniatura img').count(), 4);
    await pagina.getByRole('button', {name: 'Remover sobra.bmp'}).click();
    await pagina.getByRole('button', {name: 'Mover quadrado.webp para antes'}).click();
    await pagina.getByRole('button', {name: 'Mover quadrado.webp para antes'}).click();
    assert.deepEqual(await nomesNaLista(pagina), ['quadrado.webp', 'largo.png', 'alto.jpg']);
    const download = await enviarEBaixar(pagina, 'Criar PDF');
    assert.equal(download.suggestedFilename(), 'imagens_convertidas.pdf');
    const paginas = arq.imagensPorPagina(await baixado(download));
    assert.deepEqual(paginas, [
      {pagina: 1, tamanho: '100x100'},
      {pagina: 2, tamanho: '120x80'},
      {pagina: 3, tamanho: '80x120'},
    ]);
    await confirmarCopia('imagens_convertidas', '.pdf');
  });

  test('enquanto envia, a página mostra o andamento e não aceita outro envio', async () => {
    await pagina.goto(ENDERECO + '/juntar');
    // A slow line makes the upload last long enough to be seen.
    const cdp = await pagina.context().newCDPSession(pagina);
    const linha = (bytesPorSegundo) => cdp.send('Network.emulateNetworkConditions', {
      offline: false,
      latency: 0,
      downloadThroughput: -1,
      uploadThroughput: bytesPorSegundo,
    });
    await cdp.send('Network.enable');
    await linha(512 * 1024);
    const grande = Buffer.concat([arq.pdfComTextos(['G']), Buffer.alloc(1024 * 1024, 32)]);
    await pagina.locator('[data-entrada]').setInputFiles([
      {name: 'grande.pdf', mimeType: 'application/pdf', buffer: grande},
      pdf('pequeno.pdf', ['P']),
    ]);
    const download = pagina.waitForEvent('download', {timeout: 60000});
    await pagina.getByRole('button', {name: 'Juntar PDFs'}).click();
    await pagina.locator('[data-progresso-pct]').filter({hasText: /^\d+%$/}).waitFor();
    assert.equal(await pagina.locator('form[data-ferramenta]').getAttribute('aria-busy'), 'true');
    assert.ok(await pagina.getByRole('button', {name: 'Juntar PDFs'}).isDisabled());
    assert.ok(await pagina.getByRole('button', {name: 'Remover todos'}).isDisabled());
    assert.ok(await pagina.getByRole('button', {name: 'Cancelar'}).isEnabled());
    await pagina.screenshot({path: path.join(pastaDeSaida(), 'juntar_enviando_800x600.png')});
    assert.deepEqual(arq.textosDasPaginas(await baixado(await download)), ['G', 'P']);
    assert.ok(await pagina.locator('[data-progresso]').isHidden());
    await linha(-1);
    await cdp.detach();
  });

  test('sem scripts, os formulários simples dão o mesmo resultado e as recusas', async () => {
    const simples = await novaPagina(navegador, {javaScriptEnabled: false});
    try {
      await entrar(simples);
      await simples.goto(ENDERECO + '/proteger');
      await simples.locator('input[type=file][name=pdf]')
          .setInputFiles(pdf('simples.pdf', ['Sem script']));
      await simples.locator('input[name=senha]').fill('chave123');
      const download = await enviarEBaixar(simples, 'Proteger PDF');
      assert.equal(download.suggestedFilename(), 'protegido_simples.pdf');
      const arquivo = path.join(entradas, 'simples-protegido.pdf');
      await download.saveAs(arquivo);
      assert.ok(arq.exigeSenha(arquivo));
      assert.deepEqual(arq.textosDasPaginas(arquivo, 'chave123'), ['Sem script']);

      // Without the list, the files are merged in the order chosen.
      await simples.goto(ENDERECO + '/juntar');
      await simples.locator('input[type=file][name=pdfs]').setInputFiles([
        pdf('b.pdf', ['B1']), pdf('a.pdf', ['A1'])
      ]);
      const juntado = path.join(entradas, 'simples-juntado.pdf');
      await (await enviarEBaixar(simples, 'Juntar PDFs')).saveAs(juntado);
      assert.deepEqual(arq.textosDasPaginas(juntado), ['B1', 'A1']);

      // A refusal comes back as the page with its message.
      await simples.goto(ENDERECO + '/separar');
      await simples.locator('input[type=file][name=pdf]')
          .setInputFiles({name: 'notas.txt', mimeType: 'text/plain', buffer: Buffer.from('notas')});
      await Promise.all([
        simples.waitForEvent('load'), simples.getByRole('button', {name: 'Separar páginas'}).click()
      ]);
      assert.equal(simples.url(), ENDERECO + '/separar');
      assert.equal(await avisos(simples), 'Apenas arquivos PDF são aceitos.');
    } finally {
      await simples.context().close();
    }
  });

  test('os scripts das páginas são módulos servidos como JavaScript, sem nada global', async () => {
    const scripts = [];
    const anotar = (resposta) => {
      if (new URL(resposta.url()).pathname.startsWith('/static/js/')) {
        scripts.push(`${resposta.status()} ${resposta.headers()['content-type']}`);
      }
    };
    pagina.on('response', anotar);
    await pagina.goto(ENDERECO + '/juntar');
    await pagina.waitForLoadState('load');
    pagina.off('response', anotar);
    assert.ok(scripts.length > 1, scripts.join('\n'));
    for (const script of scripts) assert.equal(script, '200 text/javascript; charset=utf-8');
    // What the page's scripts leave on the window, against an empty page's.
    const globais = () => Object.keys(window).sort();
    const vazia = await pagina.context().newPage();
    await vazia.goto(ENDERECO + '/static/css/velmora.css');
    const doNavegador = new Set(await vazia.evaluate(globais));
    await vazia.close();
    const daPagina = (await pagina.evaluate(globais)).filter((nome) => !doNavegador.has(nome));
    assert.deepEqual(daPagina, []);
  });

  test('nenhum erro de script nas páginas', () => {
    assert.deepEqual(pagina.erros, []);
  });
});
