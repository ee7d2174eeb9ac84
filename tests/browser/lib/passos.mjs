// Steps that several browser tests take, written as a user does them.
import assert from 'node:assert/strict';
import path from 'node:path';

import {EMAIL, ENDERECO, SENHA} from './programa.mjs';

export async function entrar(pagina, email = EMAIL, senha = SENHA) {
  await pagina.goto(ENDERECO + '/login');
  await pagina.getByLabel('E-mail').fill(email);
  await pagina.getByLabel('Senha', {exact: true}).fill(senha);
  await Promise.all(
      [pagina.waitForEvent('load'), pagina.getByRole('button', {name: 'Entrar'}).click()]);
}

export async function definirPasta(pagina, pasta) {
  await pagina.goto(ENDERECO + '/config/salvar');
  await pagina.getByLabel('Caminho da pasta').fill(pasta);
  await Promise.all(
      [pagina.waitForEvent('load'), pagina.getByRole('button', {name: 'Salvar pasta'}).click()]);
  assert.equal(await avisos(pagina), 'Pasta definida: ' + pasta);
}

// The texts of the messages area, one per line.
export async function avisos(pagina) {
  return (await pagina.locator('#avisos .aviso').allInnerTexts()).join('\n');
}

export async function nomesNaLista(pagina) {
  return pagina.locator('[data-lista] .item-nome').allInnerTexts();
}

// Saves `download` in `pasta` as "baixado-" + its name, and gives the path.
export async function guardar(download, pasta) {
  const destino = path.join(pasta, 'baixado-' + download.suggestedFilename());
  await download.saveAs(destino);
  return destino;
}

// Sends the tool form and gives the download it starts.
export async function enviarEBaixar(pagina, botao) {
  const [download] = await Promise.all([
    pagina.waitForEvent('download', {timeout: 60000}),
    pagina.getByRole('button', {name: botao}).click(),
  ]);
  return download;
}

// Drops files on the drop zone as the system's file manager would: a drop
// event whose DataTransfer holds the files.
export async function soltarArquivos(pagina, arquivos) {
  const dados =
      arquivos.map((a) => ({nome: a.nome, tipo: a.tipo, base64: a.conteudo.toString('base64')}));
  await pagina.locator('[data-zona]').evaluate((zona, lista) => {
    const transferencia = new DataTransfer();
    for (const a of lista) {
      const bytes = Uint8Array.from(atob(a.base64), (c) => c.charCodeAt(0));
      transferencia.items.add(new File([bytes], a.nome, {type: a.tipo}));
    }
    for (const tipo of ['dragenter', 'dragover', 'drop']) {
      zona.dispatchEvent(
          new DragEvent(tipo, {bubbles: true, cancelable: true, dataTransfer: transferencia}));
    }
  }, dados);
}
