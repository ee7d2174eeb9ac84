/* The sign-in page. */

const CHAVE_EMAIL = 'velmora.email';

// The program does not hand the typed address back after a refusal; keep
// it for this tab so the user only retypes the password.
export function iniciarEntrada() {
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
