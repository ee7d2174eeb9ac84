// The system's chromium driven by playwright-core, never a browser of its own.
import fs from 'node:fs';
import {createRequire} from 'node:module';
import path from 'node:path';

// Where npm installed playwright-core: the build's copy under CTest, this
// folder when a developer ran `npm ci` here.
const modulos =
    process.env.VELMORA_NODE_MODULES || path.dirname(new URL(import.meta.url).pathname) + '/..';
const {chromium} = createRequire(path.join(modulos, 'package.json'))('playwright-core');

export const TAMANHOS = [
  {width: 800, height: 600},
  {width: 1400, height: 900},
];

export async function abrirNavegador() {
  return chromium.launch({
    executablePath: '/usr/bin/chromium',
    args: [
      '--headless',
      '--disable-gpu',
      '--disable-quic',
      '--no-first-run',
      '--disable-background-networking',
      '--disable-component-update',
      '--disable-sync',
    ],
  });
}

// A page whose script errors fail the test that reads `erros`.
export async function novaPagina(navegador, opcoes = {}) {
  const contexto = await navegador.newContext({
    viewport: TAMANHOS[0],
    locale: 'pt-BR',
    acceptDownloads: true,
    ...opcoes,
  });
  const pagina = await contexto.newPage();
  pagina.erros = [];
  pagina.on('pageerror', (erro) => pagina.erros.push(erro.message));
  return pagina;
}

export function pastaDeSaida() {
  const pasta = process.env.VELMORA_TEST_OUTPUT ||
      path.join(path.dirname(new URL(import.meta.url).pathname), '..', 'test-output');
  fs.mkdirSync(pasta, {recursive: true});
  return pasta;
}

// Resolves once the page has stopped changing by itself: no chosen PDF
// still being read and no preview asked for and not yet drawn, over a few
// frames (a new size brings frames into
// view, which then ask for their pictures). Gives up quietly after `ms`: a
// picture taken then shows what a person would have seen.
async function esperarQuieta(pagina, ms = 10000) {
  const limite = Date.now() + ms;
  let quietas = 0;
  while (quietas < 2 && Date.now() < limite) {
    const pedidos = await pagina.evaluate(() => new Promise((resolver) => {
      requestAnimationFrame(() => requestAnimationFrame(() => resolver(
          document.querySelectorAll('.item-lendo').length +
          Array.from(document.querySelectorAll('.previa')).filter((q) => q.desenho === 'pedido')
              .length)));
    }));
    quietas = pedidos ? 0 : quietas + 1;
  }
}

// Screenshots of the page as it is now, at both sizes and in both colour
// schemes, into the test output. Gives the widths at which the page had to
// scroll sideways (none is right). Transitions are off, so that a picture
// never catches a colour halfway through a change of scheme.
export async function fotografar(pagina, nome) {
  const original = pagina.viewportSize();
  const larguraExcedida = [];
  for (const esquema of ['light', 'dark']) {
    await pagina.emulateMedia({colorScheme: esquema, reducedMotion: 'reduce'});
    for (const tamanho of TAMANHOS) {
      await pagina.setViewportSize(tamanho);
      await esperarQuieta(pagina);
      const arquivo =
          path.join(pastaDeSaida(), `${nome}_${tamanho.width}x${tamanho.height}_${esquema}.png`);
      await pagina.screenshot({path: arquivo, fullPage: true});
      const larga =
          await pagina.evaluate(() => document.documentElement.scrollWidth > window.innerWidth);
      if (larga) larguraExcedida.push(tamanho.width);
    }
  }
  await pagina.emulateMedia({colorScheme: 'light', reducedMotion: null});
  await pagina.setViewportSize(original);
  return [...new Set(larguraExcedida)];
}
