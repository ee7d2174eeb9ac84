#include "web/sign_in.h"

#include <chrono>

#include "host/console.h"
#include "host/process_state.h"
#include "host/sweep.h"
#include "util/date_time.h"
#include "util/random_token.h"
#include "util/unicode_text.h"
#include "web/user_directory.h"

namespace velmora::web {

namespace {

http::Response login_page(http::Request& request, const std::string& erro) {
  http::PageValues values;
  if (!erro.empty()) values.set("erro", erro);
  return request.render("login.html", values);
}

http::Response sign_in(http::Request& request) {
  try {
    http::Form& form = request.form();
    std::string email = lower_unicode(trim_unicode(form.field("email").value_or("")));
    std::string senha = trim_unicode(form.field("senha").value_or(""));
    if (email.empty() || senha.empty()) {
      return login_page(request, "Email e senha são obrigatórios.");
    }
    if (count_code_points(email) < 5 || email.find('@') == std::string::npos) {
      return login_page(request, "Email inválido.");
    }
    if (!autenticar_usuario(email, senha)) {
      return login_page(request, "Credenciais inválidas ou erro de conexão.");
    }
    http::Session& session = request.session();
    session.clear();
    session.set("usuario", email);
    session.set("ultimo_login", iso_text(local_now()));
    session.set("session_id", random_hex_token(16));
    return request.redirect("index");
  } catch (const std::exception& e) {
    _safe_print(std::string("❌ Erro no processo de login: ") + e.what());
    return login_page(request, "Erro interno. Tente novamente.");
  }
}

}  // namespace

http::Response login(http::Request& request) {
  if (request.is_post()) return sign_in(request);
  request.session().clear();
  return login_page(request, "");
}

http::Response logout(http::Request& request) {
  std::string usuario = request.session().get("usuario").value_or("Usuário");
  request.session().clear();
  host::limpar_arquivos_temp();
  _safe_print("👋 Logout realizado: " + usuario);
  return request.redirect("login");
}

http::Response index(http::Request& request) {
  if (!request.signed_in()) return request.redirect("login");
  request.session().set("ultimo_acesso", iso_text(local_now()));
  return request.render("index.html",
                        http::PageValues().set("usuario", *request.session().get("usuario")));
}

std::optional<http::Response> configurar_sessao(http::Request& request) {
  host::ULTIMO_ACESSO = unix_seconds_now();
  http::Session& session = request.session();
  if (!session.contains("usuario")) return std::nullopt;
  std::string ultimo_login = session.get("ultimo_login").value_or("");
  if (ultimo_login.empty()) return std::nullopt;
  auto when = parse_iso_local(ultimo_login);
  using std::chrono::duration;
  bool stale = !when || duration<double>(local_now() - *when).count() > host::SESSION_TIMEOUT;
  if (!stale) return std::nullopt;
  session.clear();
  if (request.endpoint() == "login") return std::nullopt;
  return request.redirect("login");
}

}  // namespace velmora::web
