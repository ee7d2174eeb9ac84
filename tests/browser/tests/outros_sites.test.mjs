// A page of another site open in the same browser, here one on another port
// of this machine (a development server, a notebook): the browser sends the
// program's cookie along with what that page asks, and the program must not
// act on it. The program's own pages go on working in the same browser.
import assert from 'node:assert/strict';
import http from 'node:http';
import path from 'node:path';
import {after, before, describe, test} from 'node:test';

import {abrirNavegador, novaPagina} from '../lib/navegador.mjs';
import {definirPasta, entrar} from '../lib/passos.mjs';
import {ENDERECO, Programa} from '../lib/programa.mjs';

// What a hostile page does without the user doing anything: images that
// end the program or sign the user out (the sign-in page ends a sign-in
// too), and a form that posts itself.
function paginaHostil(pastaDoAtacante) {
  return `<!doctype html><html><body>
<img src="${ENDERECO}/encerrar"><img src="${ENDERECO}/logout"><img src="${ENDERECO}/login">
<img src="${ENDERECO}/config/salvar?dialog=1">
<form id="f" method="post" action="${ENDERECO}/config/salvar">
<input name="pasta" value="${pastaDoAtacante}"></form>
<script>document.getElementById('f').submit();</script>
</body></html>`;
}

describe('pedidos de outros sites', {timeout: 120000}, () => {
  let programa, navegador, pagina, servidor, enderecoHostil, pastaDoAtacante;

  before(async () => {
    programa = await Programa.iniciar();
    pastaDoAtacante = path.join(programa.home, 'do-atacante');
    servidor = http.createServer((pedido, resposta) => {
      resposta.writeHead(200, {'Content-Type': 'text/html; charset=utf-8'});
      resposta.end(paginaHostil(pastaDoAtacante));
    });
    await new Promise((resolver) => servidor.listen(0, '127.0.0.1', resolver));
    enderecoHostil = `http://127.0.0.1:${servidor.address().port}/`;
    navegador = await abrirNavegador();
    pagina = await novaPagina(navegador);
  });

  after(async () => {
    if (navegador) await navegador.close();
    if (servidor) servidor.close();
    if (programa) await programa.encerrar();
  });

  test('uma página de outra porta não encerra, não desconecta e não muda a pasta', async () => {
    await entrar(pagina);
    const pasta = path.join(programa.home, 'Saída');
    await definirPasta(pagina, pasta);
    const respostas = [];
    const hostil = await pagina.context().newPage();
    hostil.on('response', (r) => {
      if (r.url().startsWith(ENDERECO)) respostas.push(`${r.status()} ${new URL(r.url()).pathname}`);
    });
    await hostil.goto(enderecoHostil);
    // The form's post navigates the page to the program's answer.
    await hostil.waitForURL(ENDERECO + '/config/salvar');
    await hostil.waitForTimeout(3000);
    assert.ok(respostas.includes('403 /config/salvar'), respostas.join(', '));
    assert.ok(respostas.includes('403 /encerrar'), respostas.join(', '));
    assert.ok(respostas.includes('403 /logout'), respostas.join(', '));
    assert.ok(respostas.includes('403 /login'), respostas.join(', '));
    assert.equal(await programa.esperarSaida(100), null, 'o programa terminou');
    assert.equal(programa.vezes('📂 Pasta de saída definida: ' + pastaDoAtacante), 0);
    assert.equal(programa.vezes('👋 Logout realizado'), 0);

    // The user is still signed in, with the folder the user chose.
    await pagina.goto(ENDERECO + '/config/salvar');
    assert.equal(pagina.url(), ENDERECO + '/config/salvar');
    assert.match(await pagina.locator('main').innerText(), new RegExp(pasta));
  });

  test('as próprias páginas ainda saem, encerram e mudam a pasta', async () => {
    await definirPasta(pagina, path.join(programa.home, 'Outra'));
    assert.equal(programa.vezes('📂 Pasta de saída definida: ' + path.join(programa.home, 'Outra')), 1);
    await pagina.getByRole('link', {name: 'Sair'}).click();
    await pagina.waitForURL(ENDERECO + '/login');
    assert.equal(programa.vezes('👋 Logout realizado'), 1);
  });
});
