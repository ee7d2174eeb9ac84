/* The options of a tool form: an element marked data-quando="campo=valor"
   shows only while the form's choice campo (radio buttons) is valor. A rule
   of the form can hold under such a condition too (regras.js). */

// Whether the choice that quando ("campo=valor") names is valor in form; never
// in a form without that choice.
export function escolhido(form, quando) {
  const [campo, valor] = quando.split('=');
  const escolha = form.elements.namedItem(campo);
  return Boolean(escolha) && escolha.value === valor;
}

export function iniciarOpcoes(form) {
  const marcados = form.querySelectorAll('[data-quando]');
  if (!marcados.length) return;
  function mostrar() {
    for (const elemento of marcados) elemento.hidden = !escolhido(form, elemento.dataset.quando);
  }
  form.addEventListener('change', function(evento) {
    if (evento.target.type === 'radio') mostrar();
  });
  mostrar();
}
