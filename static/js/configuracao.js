/* The output-folder settings page. */

// The folder dialog keeps the request open until the user closes it, and
// it may open behind this window: say what is going on meanwhile.
export function iniciarConfiguracao() {
  const dialogo = document.querySelector('[data-form-dialogo]');
  if (!dialogo) return;
  dialogo.addEventListener('submit', function() {
    document.querySelector('[data-espera]').hidden = false;
    for (const botao of document.querySelectorAll('main button')) botao.disabled = true;
  });
}
