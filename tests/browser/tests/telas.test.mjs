// Every page in its usual states, photographed at 800x600 and 1400x900 in
// the light and the dark scheme (the pictures land in the test output to be
// looked at), with what a picture cannot show checked here: nothing scrolls
// sideways, every control has a name, and the keyboard reaches and shows them.
import assert from 'node:assert/strict';
import fs from 'node:fs';
import path from 'node:path';
import {after, before, describe, test} from 'node:test';

import * as arq from '../lib/arquivos.mjs';
import {abrirNavegador, fotografar, novaPagina} from '../lib/navegador.mjs';
import {definirPasta, entrar, enviarEBaixar} from '../lib/passos.mjs';
import {EMAIL, ENDERECO, Programa} from '../lib/programa.mjs';

const pdf = (nome, textos) =>
    ({name: nome, mimeType: 'application/pdf', buffer: arq.pdfComTextos(textos)});

// Controls that a person can reach but nobody named.
function controlesSemNome(pagina) {
  return pagina.evaluate(() => {
    const visivel = (el) => el.getClientRects().length > 0 || el.classList.contains('zona-entrada');
    const nome = (el) => (el.getAttribute('aria-label') || '').trim() ||
        (el.labels && Array.from(el.labels).map((l) => l.textContent.trim()).join(' ')) ||
        (el.tagName === 'INPUT' ? '' : el.textContent.trim());
    return Array.from(document.querySelectorAll('a[href], button, input, select, textarea'))
        .filter((el) => visivel(el) && el.type !== 'hidden' && !nome(el))
        .map((el) => el.outerHTML.slice(0, 80));
  });
}

describe('telas', {timeout: 300000}, () => {
  let programa, navegador, pagina, pastas;

  before(async () => {
    programa = await Programa.iniciar();
    pastas = path.join(programa.home, 'Saida com espaço');
    navegador = await abrirNavegador();
    pagina = await novaPagina(navegador);
  });

  after(async () => {
    if (navegador) await navegador.close();
    if (programa) await programa.encerrar();
  });

  async function conferir(nome) {
    assert.deepEqual(await fotografar(pagina, nome), [], `${nome}: a página rola para o lado`);
    assert.deepEqual(await controlesSemNome(pagina), [], `${nome}: controles sem nome`);
  }

  test('entrada, vazia e com recusa', async () => {
    await pagina.goto(ENDERECO + '/login');
    await conferir('01_entrada');
    await entrar(pagina, EMAIL, 'errada');
    await conferir('02_entrada_recusada');
  });

  test('início e pasta de saída, antes e depois de definida', async () => {
    await entrar(pagina);
    await conferir('03_inicio');
    await pagina.goto(ENDERECO + '/config/salvar');
    await conferir('04_pasta_nao_definida');
    await definirPasta(pagina, pastas);
    await conferir('05_pasta_definida');
  });

  test('as ferramentas, vazias e com arquivos escolhidos', async () => {
    await pagina.goto(ENDERECO + '/proteger');
    await conferir('06_proteger');
    await pagina.locator('[data-entrada]')
        .setInputFiles(pdf('contrato de locação 2025.pdf', ['x']));
    await pagina.getByLabel('Senha do PDF').fill('segredo');
    await conferir('07_proteger_escolhido');
    await enviarEBaixar(pagina, 'Proteger PDF');
    await conferir('08_proteger_pronto');

    await pagina.goto(ENDERECO + '/separar');
    await pagina.locator('[data-entrada]').setInputFiles(pdf('relatorio.pdf', ['x']));
    await pagina.locator('[data-lista] .previa canvas').first().waitFor();
    await conferir('09_separar_escolhido');

    await pagina.goto(ENDERECO + '/juntar');
    const nomes =
        ['capa.pdf', 'capitulo-1-introducao-e-objetivos-do-projeto.pdf', 'anexos.pdf', 'capa.pdf'];
    await pagina.locator('[data-entrada]').setInputFiles(nomes.map((n, i) => pdf(n, ['p' + i])));
    // With each file's first page, its page count and the strip of the result.
    await pagina.waitForFunction(() => !document.querySelector('.item-lendo'));
    await pagina.locator('[data-lista] .previa canvas').first().waitFor();
    await conferir('10_juntar_escolhidos');

    await pagina.goto(ENDERECO + '/imagens');
    const imagens = [
      arq.imagem(programa.raiz, 'praia.png', 400, 260, 'skyblue'),
      arq.imagem(programa.raiz, 'retrato.jpg', 240, 360, 'peru'),
      arq.imagem(programa.raiz, 'digitalizado.tiff', 300, 300, 'khaki'),
    ];
    await pagina.locator('[data-entrada]').setInputFiles(imagens);
    await conferir('11_imagens_escolhidas');
  });

  test('o teclado alcança o seletor de arquivos e mostra onde está', async () => {
    await pagina.goto(ENDERECO + '/proteger');
    await pagina.keyboard.press('Tab');
    assert.equal(
        await pagina.evaluate(() => document.activeElement.textContent), 'Pular para o conteúdo');
    assert.ok(await pagina.locator('.pular').isVisible());
    let passos = 0;
    while (passos++ < 30 &&
           !(await pagina.evaluate(() => document.activeElement.id === 'arquivo'))) {
      await pagina.keyboard.press('Tab');
    }
    assert.equal(await pagina.evaluate(() => document.activeElement.id), 'arquivo');
    const contorno =
        await pagina.locator('.zona-botao').evaluate((el) => getComputedStyle(el).outlineStyle);
    assert.equal(contorno, 'solid');
    await pagina.keyboard.press('Tab');
    assert.equal(await pagina.evaluate(() => document.activeElement.id), 'senha');
  });

  test('a página final', async () => {
    await pagina.goto(ENDERECO + '/encerrar');
    await conferir('12_encerrado');
    assert.deepEqual(pagina.erros, []);
    assert.ok(fs.existsSync(pastas));
  });
});
