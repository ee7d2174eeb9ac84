// Signing in and out, a session that ends under the user, and Encerrar.
import assert from 'node:assert/strict';
import {after, before, describe, test} from 'node:test';

import {pdfComTextos} from '../lib/arquivos.mjs';
import {abrirNavegador, novaPagina} from '../lib/navegador.mjs';
import {avisos, entrar, nomesNaLista} from '../lib/passos.mjs';
import {EMAIL, ENDERECO, Programa} from '../lib/programa.mjs';

describe('entrada e saída', {timeout: 120000}, () => {
  let programa, navegador, pagina;

  before(async () => {
    programa = await Programa.iniciar();
    navegador = await abrirNavegador();
    pagina = await novaPagina(navegador);
  });

  after(async () => {
    if (navegador) await navegador.close();
    if (programa) await programa.encerrar();
  });

  test('a página inicial leva à entrada, e uma senha errada mostra a recusa', async () => {
    await pagina.goto(ENDERECO + '/');
    assert.equal(pagina.url(), ENDERECO + '/login');
    await entrar(pagina, EMAIL, 'senha-errada');
    assert.equal(pagina.url(), ENDERECO + '/login');
    assert.equal(await avisos(pagina), 'Credenciais inválidas ou erro de conexão.');
    // The address typed is kept for the next try; the password is not.
    assert.equal(await pagina.getByLabel('E-mail').inputValue(), EMAIL);
    assert.equal(await pagina.getByLabel('Senha', {exact: true}).inputValue(), '');
  });

  test('entrar mostra as ferramentas e quem está conectado', async () => {
    await entrar(pagina);
    assert.equal(pagina.url(), ENDERECO + '/');
    assert.match(
        await pagina.locator('main').innerText(),
        new RegExp('Conectado como ' + EMAIL.replace(/\./g, '\\.')));
    for (const ferramenta of ['Proteger PDF', 'Separar PDF', 'Juntar PDFs', 'Imagens para PDF']) {
      assert.equal(
          await pagina.getByRole('link', {name: new RegExp(ferramenta)}).count(), 1, ferramenta);
    }
    assert.equal(await pagina.locator('.navegacao [aria-current="page"]').innerText(), 'Início');
  });

  test('uma página aberta mantém o programa vivo e mostra se há internet', async () => {
    const contexto = await pagina.context().storageState();
    const relogio = await novaPagina(navegador, {storageState: contexto});
    try {
      await relogio.clock.install();
      await relogio.goto(ENDERECO + '/separar');
      const {online} = await (await relogio.request.get(ENDERECO + '/status')).json();
      const texto = online ? 'Internet conectada' : 'Sem internet';
      await relogio.locator('[data-conexao]').filter({hasText: texto}).waitFor();
      const keepalive = relogio.waitForRequest((pedido) => pedido.url().endsWith('/keepalive'));
      await relogio.clock.fastForward('04:01');
      await keepalive;
    } finally {
      await relogio.context().close();
    }
  });

  test('uma sessão que terminou leva de volta à entrada com um aviso', async () => {
    await pagina.goto(ENDERECO + '/proteger');
    await pagina.locator('[data-entrada]')
        .setInputFiles({name: 'a.pdf', mimeType: 'application/pdf', buffer: pdfComTextos(['A'])});
    assert.deepEqual(await nomesNaLista(pagina), ['a.pdf']);
    await pagina.getByLabel('Senha do PDF').fill('segredo');
    // The program forgets the session: its cookie goes.
    await pagina.context().clearCookies();
    await pagina.getByRole('button', {name: 'Proteger PDF'}).click();
    await pagina.waitForURL(ENDERECO + '/login');
    assert.equal(await avisos(pagina), 'Sua sessão terminou. Entre novamente para continuar.');
    // Shown once: the next visit of the sign-in page is quiet.
    await pagina.reload();
    assert.equal(await avisos(pagina), '');
  });

  test('sair volta à entrada sem aviso de sessão', async () => {
    await entrar(pagina);
    await Promise.all(
        [pagina.waitForURL(ENDERECO + '/login'), pagina.getByRole('link', {name: 'Sair'}).click()]);
    assert.equal(await avisos(pagina), '');
    assert.ok(await programa.esperarTexto('👋 Logout realizado: ' + EMAIL));
    await pagina.goto(ENDERECO + '/juntar');
    assert.equal(pagina.url(), ENDERECO + '/login');
  });

  test('Encerrar mostra a página final e o programa termina', async () => {
    await entrar(pagina);
    await pagina.getByRole('link', {name: 'Encerrar', exact: true}).click();
    await pagina.waitForURL(ENDERECO + '/encerrar');
    assert.equal(await pagina.locator('h1').innerText(), 'O Velmora foi encerrado.');
    assert.match(await pagina.locator('main').innerText(), /fechar esta janela ou aba/);
    const fim = await programa.esperarSaida(10000);
    assert.deepEqual(fim, {codigo: 0, sinal: null});
    assert.deepEqual(pagina.erros, []);
  });
});
