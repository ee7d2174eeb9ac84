/* The progress panel of a tool form ([data-progresso]): the share of the
   upload sent, then the wait while the program works, with a way to cancel
   either (cancelar.js). */

export class Progresso {
  // aoCancelar: called when the user cancels.
  constructor(form, aoCancelar) {
    this.painel = form.querySelector('[data-progresso]');
    this.barra = form.querySelector('[data-progresso-barra]');
    this.texto = form.querySelector('[data-progresso-texto]');
    this.pct = form.querySelector('[data-progresso-pct]');
    // Usable while the rest of the form is not.
    this.botaoCancelar = form.querySelector('[data-cancelar]');
    this.botaoCancelar.addEventListener('click', aoCancelar);
  }

  comecarEnvio() {
    this.processando = false;
    this.texto.textContent = 'Enviando…';
    this.botaoCancelar.hidden = false;
    this.mostrarFracao(0);
  }

  mostrarFracao(fracao) {
    const valor = Math.round(fracao * 100);
    this.barra.value = valor;
    this.pct.textContent = valor + '%';
  }

  // The whole form is out: the program works, for a time nobody can tell.
  mostrarProcessando(tipo) {
    this.texto.textContent = tipo === 'imagem' ?
        'Criando o PDF… Isso pode levar alguns instantes.' :
        'Processando… Isso pode levar alguns instantes.';
    this.pct.textContent = '';
    this.barra.removeAttribute('value');
    this.processando = true;
  }

  set visivel(visivel) {
    this.painel.hidden = !visivel;
    if (visivel) this.painel.scrollIntoView({block: 'nearest'});
  }
}
