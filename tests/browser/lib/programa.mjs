// The real program in a private world for one test file: its own HOME,
// APPDATA and TMPDIR, the fake user directory with one account, and
// recorders on PATH for the default browser and the folder dialog (both
// stand for a person). Paths come from the environment CTest sets:
// VELMORA_PROGRAM (the installed velmora) and VELMORA_FAKE_DIRECTORY.
import {spawn} from 'node:child_process';
import fs from 'node:fs';
import net from 'node:net';
import os from 'node:os';
import path from 'node:path';
import readline from 'node:readline';

export const EMAIL = 'ana@exemplo.com.br';
export const SENHA = 'segredo123';
export const ENDERECO = 'http://127.0.0.1:5000';
const PRONTO = '📱 Aplicação disponível em:';

function exigirVariavel(nome) {
  const valor = process.env[nome];
  if (!valor) throw new Error(`a variável ${nome} não foi definida (o CTest a define)`);
  return valor;
}

function escreverExecutavel(arquivo, conteudo) {
  fs.writeFileSync(arquivo, conteudo, {mode: 0o755});
}

// Waits for `texto` in the lines that `processo` prints, up to `ms`.
function esperarLinha(leitor, teste, ms, descricao) {
  return new Promise((resolver, rejeitar) => {
    const relogio = setTimeout(() => rejeitar(new Error(`sem ${descricao} em ${ms} ms`)), ms);
    leitor.on('line', function aoLer(linha) {
      if (teste(linha)) {
        clearTimeout(relogio);
        leitor.off('line', aoLer);
        resolver(linha);
      }
    });
  });
}

// True while something accepts connections on 127.0.0.1:5000.
function portaOcupada() {
  return new Promise((resolver) => {
    const conexao = net.connect({host: '127.0.0.1', port: 5000});
    conexao.once('connect', () => {
      conexao.destroy();
      resolver(true);
    });
    conexao.once('error', () => resolver(false));
  });
}

// Whether process `pid` holds a socket that listens on port 5000: the
// program that answers is the one this test started.
function escutaNaPorta(pid) {
  const escutas = [];
  for (const tabela of ['/proc/net/tcp', '/proc/net/tcp6']) {
    let linhas = [];
    try {
      linhas = fs.readFileSync(tabela, 'utf8').split('\n').slice(1);
    } catch {
      continue;
    }
    for (const linha of linhas) {
      const campos = linha.trim().split(/\s+/);
      if (campos.length > 9 && campos[1].endsWith(':1388') && campos[3] === '0A') {
        escutas.push(`socket:[${campos[9]}]`);
      }
    }
  }
  let descritores = [];
  try {
    descritores = fs.readdirSync(`/proc/${pid}/fd`);
  } catch {
    return false;
  }
  return descritores.some((fd) => {
    try {
      return escutas.includes(fs.readlinkSync(`/proc/${pid}/fd/${fd}`));
    } catch {
      return false;
    }
  });
}

// /proc/net/tcp is read a page at a time, and while other tests open and
// close sockets a read can miss the listening socket's line: one sighting
// within a few seconds is the proof.
async function vistoNaPorta(pid) {
  for (let vez = 0; vez < 30; vez++) {
    if (escutaNaPorta(pid)) return true;
    await new Promise((resolver) => setTimeout(resolver, 100));
  }
  return false;
}

// The lock file keeps cooperating test runs apart; a program left running
// by anything else would take this test's requests, so wait for it to go.
async function esperarPortaLivre(ms) {
  const limite = Date.now() + ms;
  while (await portaOcupada()) {
    if (Date.now() > limite) throw new Error('a porta 5000 continua ocupada por outro programa');
    await new Promise((resolver) => setTimeout(resolver, 500));
  }
}

export class Programa {
  // opcoes.home(dir): prepares the home folder before the start.
  static async iniciar(opcoes = {}) {
    const programa = new Programa();
    try {
      await programa.comecar(opcoes);
    } catch (erro) {
      // Whatever did start (the fake directory, the program) must not outlive the test.
      await programa.encerrar();
      throw erro;
    }
    return programa;
  }

  async comecar(opcoes) {
    const base = process.env.TMPDIR || os.tmpdir();
    this.raiz = fs.mkdtempSync(path.join(base, 'velmora-navegador-'));
    this.home = path.join(this.raiz, 'home');
    this.appdata = path.join(this.raiz, 'appdata');
    this.tmpdir = path.join(this.raiz, 'tmp');
    this.bin = path.join(this.raiz, 'bin');
    for (const pasta of [this.home, this.appdata, this.tmpdir, this.bin]) fs.mkdirSync(pasta);
    if (opcoes.home) opcoes.home(this.home);

    // The folder dialog answers with whatever the test put in this file.
    this.respostaDialogo = path.join(this.raiz, 'dialogo.txt');
    // xdg-open stands for the default browser and the file manager: it
    // notes what it was asked to open, one line each.
    this.aberturas = path.join(this.raiz, 'xdg-open.txt');
    escreverExecutavel(
        path.join(this.bin, 'xdg-open'), `#!/bin/sh\nprintf '%s\\n' "$*" >>"${this.aberturas}"\n`);
    escreverExecutavel(
        path.join(this.bin, 'zenity'),
        `#!/bin/sh\n[ -s "${this.respostaDialogo}" ] || exit 1\ncat "${this.respostaDialogo}"\n`,
    );

    const documento = path.join(this.raiz, 'usuarios.json');
    fs.writeFileSync(documento, JSON.stringify({u1: {email: EMAIL, senha: SENHA}}));
    this.diretorio = spawn(exigirVariavel('VELMORA_FAKE_DIRECTORY'), [documento], {
      stdio: ['ignore', 'pipe', 'inherit'],
    });
    const linhasDiretorio = readline.createInterface({input: this.diretorio.stdout});
    const valores = {};
    linhasDiretorio.on('line', (linha) => {
      const igual = linha.indexOf('=');
      if (igual > 0) valores[linha.slice(0, igual)] = linha.slice(igual + 1);
    });
    await esperarLinha(linhasDiretorio, (l) => l.startsWith('CA='), 10000, 'o diretório falso');

    await esperarPortaLivre(60000);
    this.console = '';
    this.processo = spawn(exigirVariavel('VELMORA_PROGRAM'), [], {
      cwd: this.raiz,
      stdio: ['pipe', 'pipe', 'pipe'],
      env: {
        PATH: `${this.bin}:${process.env.PATH || '/usr/bin:/bin'}`,
        HOME: this.home,
        APPDATA: this.appdata,
        TMPDIR: this.tmpdir,
        LANG: 'C.UTF-8',
        NO_AT_BRIDGE: '1',
        FIREBASE_DB_URL: valores.URL,
        SSL_CERT_FILE: valores.CA,
      },
    });
    this.saida = new Promise(
        (resolver) => this.processo.on('exit', (codigo, sinal) => resolver({codigo, sinal})));
    this.processo.stderr.on('data', (pedaco) => (this.erros = (this.erros || '') + pedaco));
    const linhas = readline.createInterface({input: this.processo.stdout});
    linhas.on('line', (linha) => (this.console += linha + '\n'));
    await esperarLinha(linhas, (l) => l.includes(PRONTO), 20000, 'o programa pronto').catch((e) => {
      throw new Error(`${e.message}\n${this.console}${this.erros || ''}`);
    });
    if (!(await vistoNaPorta(this.processo.pid))) {
      throw new Error(`outro programa escuta na porta 5000\n${this.console}${this.erros || ''}`);
    }
  }

  // UPLOAD_FOLDER: the program's work folder under its TMPDIR.
  get pastaDeTrabalho() {
    return path.join(this.tmpdir, 'quillet_temp');
  }

  // What xdg-open was asked to open, in order.
  abertos() {
    return fs.existsSync(this.aberturas) ?
        fs.readFileSync(this.aberturas, 'utf8').split('\n').filter(Boolean) :
        [];
  }

  // The next answer of the folder dialog: a path, or "" for a cancel.
  responderDialogo(caminho) {
    fs.writeFileSync(this.respostaDialogo, caminho ? caminho + '\n' : '');
  }

  vezes(texto) {
    return this.console.split(texto).length - 1;
  }

  // Whether the console holds `texto` within `ms`: the program writes its
  // lines from a thread of its own, a moment after the answer they go with.
  async esperarTexto(texto, ms = 5000) {
    for (const fim = Date.now() + ms; !this.console.includes(texto) && Date.now() < fim;) {
      await new Promise((resolver) => setTimeout(resolver, 20));
    }
    return this.console.includes(texto);
  }

  async esperarSaida(ms) {
    const limite = new Promise((resolver) => setTimeout(() => resolver(null), ms));
    return Promise.race([this.saida, limite]);
  }

  // Ends the program and the fake directory; returns once port 5000 is
  // free again for the next test's program.
  async encerrar() {
    if (this.processo && this.processo.exitCode === null && this.processo.signalCode === null) {
      this.processo.kill('SIGKILL');
      await this.saida;
    }
    if (this.diretorio && this.diretorio.exitCode === null) {
      const fim = new Promise((resolver) => this.diretorio.on('exit', resolver));
      this.diretorio.kill('SIGTERM');
      await fim;
    }
    if (this.raiz) fs.rmSync(this.raiz, {recursive: true, force: true});
    if (this.processo) await esperarPortaLivre(30000);
  }
}
