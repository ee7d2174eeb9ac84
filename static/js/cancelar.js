/* Cancelling a tool form while it is sent or worked on: the Cancel button
   (and Escape) stop the request, which closes its connection; the program
   sees that, stops the tool and removes its files, and nothing is
   downloaded. The page is back at its form with the files still chosen. */

// The words for a cancel, by how far the request had come.
export function textoDoCancelamento(processando) {
  return processando ? 'Cancelado. O Velmora parou o processamento e nada foi baixado.' :
                       'Envio cancelado. Nada foi processado.';
}

// While the form is busy, the keyboard finds the Cancel button at once (the
// button that sent the form is disabled under it) and Escape presses it.
// Gives a function to call when the form is no longer busy.
export function oferecerCancelamento(botaoCancelar) {
  botaoCancelar.focus();
  function aoTeclar(evento) {
    if (evento.key === 'Escape' && !evento.defaultPrevented) {
      evento.preventDefault();
      botaoCancelar.click();
    }
  }
  document.addEventListener('keydown', aoTeclar);
  return function() {
    document.removeEventListener('keydown', aoTeclar);
  };
}
