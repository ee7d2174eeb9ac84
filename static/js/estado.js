/* Which page is shown, and whether a tool is at work on it. */

export function paginaAtual() {
  return document.body.dataset.pagina || '';
}

export function paginaAutenticada() {
  const pagina = paginaAtual();
  return pagina !== 'login' && pagina !== 'encerrar';
}

// Set while a tool form is being sent and worked on; leaving the program
// then asks first.
let ocupado = false;

export function marcarOcupado(valor) {
  ocupado = valor;
}

export function estaOcupado() {
  return ocupado;
}
