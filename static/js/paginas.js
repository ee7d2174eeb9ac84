/* Sets up whichever page is shown, on load and again when a tool answer
   swaps in another page. */
(function() {
'use strict';
const V = window.Velmora;
const CHAVE_EMAIL = 'velmora.email';

// The program does not hand the typed address back after a refusal; keep
// it for this tab so the user only retypes the password.
function iniciarEntrada() {
  const form = document.querySelector('[data-entrada-form]');
  if (!form) return;
  const email = form.elements.namedItem('email');
  try {
    const lembrado = sessionStorage.getItem(CHAVE_EMAIL);
    if (lembrado && !email.value) {
      email.value = lembrado;
      form.elements.namedItem('senha').focus();
    }
  } catch (e) {
    // Without storage the field simply starts empty.
  }
  form.addEventListener('submit', function() {
    try {
      sessionStorage.setItem(CHAVE_EMAIL, email.value.trim());
    } catch (e) {
      // As above.
    }
    const botao = form.querySelector('[data-enviar]');
    botao.disabled = true;
    botao.textContent = 'Entrando…';
  });
}

// The folder dialog keeps the request open until the user closes it, and
// it may open behind this window: say what is going on meanwhile.
function iniciarConfiguracao() {
  const dialogo = document.querySelector('[data-form-dialogo]');
  if (dialogo) {
    dialogo.addEventListener('submit', function() {
      document.querySelector('[data-espera]').hidden = false;
      for (const botao of document.querySelectorAll('main button')) botao.disabled = true;
    });
  }
}

// Coming back with the Back button must not show the sign-in or the folder
// dialog still waiting: the page comes fresh from the program instead.
window.addEventListener('pageshow', function(evento) {
  if (evento.persisted && (V.pagina() === 'login' || V.pagina() === 'config')) location.reload();
});

V.iniciarPagina = function() {
  V.iniciarComum();
  const pagina = V.pagina();
  if (pagina === 'login') iniciarEntrada();
  if (pagina === 'config') iniciarConfiguracao();
  for (const form of document.querySelectorAll('[data-ferramenta]')) V.iniciarFerramenta(form);
  V.vigiar();
};

V.iniciarPagina();
})();
