/* "Abrir pasta" beside "Pronto!": the program opens the output folder in
   the system's file manager, with the new copy selected where the system
   can (Windows). A POST of the program's own page, like every change. */
import {el} from './dom.js';
import {sessaoTerminou} from './sessao.js';

async function pedirAbertura(copia) {
  const dados = new URLSearchParams();
  if (copia) dados.append('arquivo', copia);
  const resposta = await fetch('/pasta/abrir', {
    method: 'POST',
    body: dados,
    redirect: 'manual',
    credentials: 'same-origin',
  });
  if (resposta.type === 'opaqueredirect' || (resposta.status >= 300 && resposta.status < 400)) {
    sessaoTerminou(true);
    return null;
  }
  if (!resposta.ok) throw new Error('status ' + resposta.status);
  return resposta.json();
}

// copia: the file name of the time-stamped copy, or '' when not known.
// situacao: the element that says what came of it (a live region).
export function botaoAbrirPasta(copia, situacao) {
  const botao = el('button', {type: 'button', class: 'botao botao-secundario', text: 'Abrir pasta'});
  botao.addEventListener('click', async function() {
    botao.disabled = true;
    situacao.textContent = '';
    try {
      const resposta = await pedirAbertura(copia);
      if (!resposta) return;
      situacao.textContent = resposta.aberta ? 'Pasta aberta no gerenciador de arquivos.' :
                                               resposta.erro || 'Não foi possível abrir a pasta.';
    } catch (e) {
      situacao.textContent = 'O Velmora não respondeu. Verifique se o programa ainda está aberto.';
    } finally {
      botao.disabled = false;
    }
  });
  return botao;
}
