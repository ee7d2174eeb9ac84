/* A page that came back from a tool's POST, shown in place of the one sent
   from: whole, or only the parts that a refusal changes. */

// Shows a whole page: its body replaces ours, the address becomes the
// page's own, and iniciar() sets the new body up. The flashed messages it
// carries were read by this very answer, so it must be shown rather than
// fetched again.
export function mostrarPagina(html, url, iniciar) {
  const doc = new DOMParser().parseFromString(html, 'text/html');
  history.replaceState(null, '', url);
  document.title = doc.title;
  document.body.replaceWith(document.adoptNode(doc.body));
  window.scrollTo(0, 0);
  iniciar();
  const foco = document.querySelector('.aviso') || document.querySelector('h1');
  if (foco) {
    foco.setAttribute('tabindex', '-1');
    foco.focus();
  }
}

// A refusal is the same tool page with its message: take over only the
// parts that change, so that the chosen files stay chosen. Gives whether
// the page held a message.
export function mostrarRecusa(html) {
  const doc = new DOMParser().parseFromString(html, 'text/html');
  let houveAviso = false;
  for (const seletor of ['#avisos', '#pasta']) {
    const novo = doc.querySelector(seletor);
    const atual = document.querySelector(seletor);
    if (novo && atual) {
      atual.replaceWith(document.adoptNode(novo));
      if (seletor === '#avisos') houveAviso = novo.querySelector('.aviso') !== null;
    }
  }
  return houveAviso;
}
