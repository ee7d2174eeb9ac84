#include "web/sign_in.h"

#include <chrono>
#include <iterator>
#include <list>
#include <mutex>
#include <unordered_map>

#include "host/console.h"
#include "host/process_state.h"
#include "host/sweep.h"
#include "platform/crypto.h"
#include "platform/local_clock.h"
#include "util/date_time.h"
#include "util/program_constants.h"
#include "util/unicode_text.h"
#include "web/user_directory.h"
#include "web/wrong_passwords.h"

namespace velmora::web {

namespace {

// The session_id of every sign-in of this run that has not ended. A cookie
// is a copy that anyone who saw it keeps; this is what makes signing out
// final. Bounded, the oldest live sign-in first out: the program has one
// user, and ended sign-ins take no room.
class LiveSignIns {
 public:
  void add(const std::string& id) {
    std::lock_guard lock(mutex_);
    if (ids_.count(id) > 0) return;
    order_.push_back(id);
    ids_.emplace(id, std::prev(order_.end()));
    if (ids_.size() > kMost) {
      ids_.erase(order_.front());
      order_.pop_front();
    }
  }
  void remove(const std::string& id) {
    std::lock_guard lock(mutex_);
    auto it = ids_.find(id);
    if (it == ids_.end()) return;
    order_.erase(it->second);
    ids_.erase(it);
  }
  bool contains(const std::string& id) {
    std::lock_guard lock(mutex_);
    return ids_.count(id) > 0;
  }

 private:
  static constexpr std::size_t kMost = 256;
  std::mutex mutex_;              // guards ids_ and order_
  std::list<std::string> order_;  // oldest first
  std::unordered_map<std::string, std::list<std::string>::iterator> ids_;
};

LiveSignIns& live_sign_ins() {
  static LiveSignIns live;
  return live;
}

// Ends the sign-in that `session` holds, for good, and empties it.
void end_sign_in(http::Session& session) {
  if (auto id = session.get("session_id")) live_sign_ins().remove(*id);
  session.clear();
}

http::Response login_page(Request& request, const std::string& erro) {
  output::PageValues values;
  if (!erro.empty()) values.set("erro", erro);
  return request.render("login.html", values);
}

std::string wait_text(std::chrono::seconds wait) {
  const long long n = wait.count();
  return "Muitas tentativas com senha errada para este e-mail. Aguarde " + std::to_string(n) +
         (n == 1 ? " segundo" : " segundos") + " e tente novamente.";
}

http::Response sign_in(Request& request) {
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
    // While the address waits, its password is not even looked at.
    if (std::chrono::seconds wait = wrong_passwords().wait_left(email); wait.count() > 0) {
      return login_page(request, wait_text(wait));
    }
    switch (verificar_credenciais(email, senha)) {
      case CredentialCheck::kMatch:
        wrong_passwords().record_success(email);
        break;
      case CredentialCheck::kWrong:
        if (std::chrono::seconds wait = wrong_passwords().record_wrong(email); wait.count() > 0) {
          _safe_print("⏳ Senhas erradas demais para " + email + ": a próxima tentativa espera " +
                      std::to_string(wait.count()) + " s");
        }
        [[fallthrough]];
      case CredentialCheck::kUnanswered:
        return login_page(request, "Credenciais inválidas ou erro de conexão.");
    }
    http::Session& session = request.session();
    end_sign_in(session);
    record_sign_in(session, email, local_now());
    return request.redirect("index");
  } catch (const std::exception& e) {
    _safe_print(std::string("❌ Erro no processo de login: ") + e.what());
    return login_page(request, "Erro interno. Tente novamente.");
  }
}

}  // namespace

void record_sign_in(http::Session& session, const std::string& email, LocalDateTime when) {
  std::string id = random_hex_token(16);
  live_sign_ins().add(id);
  session.set("usuario", email);
  session.set("ultimo_login", iso_text(when));
  session.set("session_id", id);
}

http::Response login(Request& request) {
  if (request.is_post()) return sign_in(request);
  end_sign_in(request.session());
  return login_page(request, "");
}

http::Response logout(Request& request) {
  std::string usuario = request.session().get("usuario").value_or("Usuário");
  end_sign_in(request.session());
  host::limpar_arquivos_temp();
  _safe_print("👋 Logout realizado: " + usuario);
  return request.redirect("login");
}

http::Response index(Request& request, const output::PageValues& tool_limits) {
  if (!request.signed_in()) return request.redirect("login");
  request.session().set("ultimo_acesso", iso_text(local_now()));
  output::PageValues values = tool_limits;
  return request.render("index.html", values.set("usuario", *request.session().get("usuario")));
}

namespace {

// Whether the sign-in that `session` holds has ended: this run no longer
// knows it (signed out, or replaced by a newer sign-in), it is older than
// SESSION_TIMEOUT, or its time cannot be read. One without a time has no age.
bool sign_in_ended(const http::Session& session) {
  if (!live_sign_ins().contains(session.get("session_id").value_or(""))) return true;
  std::string ultimo_login = session.get("ultimo_login").value_or("");
  if (ultimo_login.empty()) return false;
  auto when = parse_iso_local(ultimo_login);
  using std::chrono::duration;
  return !when || duration<double>(local_now() - *when).count() > SESSION_TIMEOUT;
}

}  // namespace

bool sign_in_in_force(const http::Session& session) {
  return session.contains("usuario") && !sign_in_ended(session);
}

std::optional<http::Response> configurar_sessao(Request& request) {
  host::ULTIMO_ACESSO = unix_seconds_now();
  http::Session& session = request.session();
  if (!session.contains("usuario") || !sign_in_ended(session)) return std::nullopt;
  end_sign_in(session);
  if (request.endpoint() == "login") return std::nullopt;
  return request.redirect("login");
}

}  // namespace velmora::web
