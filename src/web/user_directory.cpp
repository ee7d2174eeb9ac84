#include "web/user_directory.h"

#include <fstream>
#include <nlohmann/json.hpp>

#include "config.h"
#include "host/console.h"
#include "platform/environment.h"
#include "util/paths.h"
#include "util/result.h"
#include "web/directory_module_loader.h"

namespace velmora::web {

using nlohmann::ordered_json;

namespace {

std::string& setting() {
  static std::string url;
  return url;
}

bool is_empty_value(const ordered_json& v) {
  return v.is_null() || (v.is_boolean() && !v.get<bool>()) ||
         (v.is_number() && v.get<double>() == 0) ||
         (v.is_string() && v.get<std::string>().empty()) ||
         ((v.is_object() || v.is_array()) && v.empty());
}

// The CA file that SSL_CERT_FILE names, or empty for the system's
// certificates. libcurl does not read the variable itself; honouring it lets a
// private CA be named the standard way. Some other tools set it for their own
// use, and a file that is not there must not leave the sign-in without any
// authority, so it counts only when it names a readable file. Decided once,
// with a console line.
const std::string& ca_file_in_force() {
  static const std::string ca_file = [] {
    std::string named = get_environment("SSL_CERT_FILE").value_or("");
    if (named.empty()) return std::string();
    std::error_code ec;
    const std::filesystem::path file = path_from_utf8(named);
    std::ifstream readable(file, std::ios::binary);
    if (std::filesystem::is_regular_file(file, ec) && readable && readable.peek() != EOF) {
      _safe_print(
          "⚠️  SSL_CERT_FILE em uso: o diretório de usuários só é aceito com as "
          "autoridades de " +
          named);
      return named;
    }
    _safe_print("⚠️  SSL_CERT_FILE ignorada (" + named +
                " não é um arquivo legível); usando os certificados do sistema");
    return std::string();
  }();
  return ca_file;
}

// Fetches the directory and looks for a record with exactly these
// credentials, saying the outcome on the console when there is one: kMatch,
// kWrong when no record matched, kUnanswered for an empty directory. An
// error when the directory
// gives no usable answer: kTimeout or kUnreachable as fetch_directory gives
// them (a client module that cannot be loaded counts as unreachable), else
// with what was wrong with the answer.
Result<CredentialCheck> check_credentials(const std::string& email, const std::string& senha) {
  // Without its client the directory cannot be reached, which the user
  // meets as any other connection failure.
  const Result<const DirectoryModule*>& client = directory_module().get();
  if (!client) return Error(ErrorKind::kUnreachable, client.error().text());
  Result<DirectoryResponse> fetched = (*client)->fetch(FIREBASE_DB_URL(), ca_file_in_force());
  if (!fetched) return fetched.error();
  if (fetched->status >= 400 && fetched->status <= 599) {
    return Error(ErrorKind::kInvalid, "resposta HTTP " + std::to_string(fetched->status));
  }
  ordered_json doc = ordered_json::parse(fetched->body, nullptr, false);
  if (doc.is_discarded()) return Error(ErrorKind::kInvalid, "a resposta não é JSON");
  if (is_empty_value(doc)) {
    _safe_print("⚠️  Base de dados Firebase vazia");
    return CredentialCheck::kUnanswered;
  }
  if (!doc.is_object()) {
    return Error(ErrorKind::kInvalid, "a base de usuários não é um objeto JSON");
  }
  for (const auto& [id, record] : doc.items()) {
    if (!record.is_object()) {
      return Error(ErrorKind::kInvalid, "registro de usuário inválido: " + id);
    }
    auto e = record.find("email");
    if (e == record.end() || !e->is_string() || e->get<std::string>() != email) continue;
    auto s = record.find("senha");
    if (s == record.end() || !s->is_string() || s->get<std::string>() != senha) continue;
    _safe_print("✅ Usuário autenticado: " + email);
    return CredentialCheck::kMatch;
  }
  _safe_print("❌ Credenciais inválidas para: " + email);
  return CredentialCheck::kWrong;
}

}  // namespace

void carregar_firebase_db_url() {
#ifdef VELMORA_CONFIG_FIREBASE_DB_URL
  setting() = VELMORA_CONFIG_FIREBASE_DB_URL;
#else
  setting() = get_environment("FIREBASE_DB_URL").value_or("");
#endif
}

const std::string& FIREBASE_DB_URL() { return setting(); }

CredentialCheck verificar_credenciais(const std::string& email, const std::string& senha) {
  if (FIREBASE_DB_URL().empty()) {
    _safe_print("⚠️ FIREBASE_DB_URL não configurada. Bloqueando login por segurança.");
    return CredentialCheck::kUnanswered;
  }
  try {
    Result<CredentialCheck> found = check_credentials(email, senha);
    if (found) return *found;
    // The client's own text follows the line: what support needs to read
    // ("CONNECT tunnel failed, response 407", a certificate refused...).
    if (found.error().kind() == ErrorKind::kTimeout) {
      _safe_print("❌ Timeout na conexão com Firebase");
      _safe_print("📋 Detalhes da falha: " + found.error().text());
    } else if (found.error().kind() == ErrorKind::kUnreachable) {
      _safe_print("❌ Erro de conexão com Firebase");
      _safe_print("📋 Detalhes da falha: " + found.error().text());
    } else {
      _safe_print("❌ Erro na autenticação: " + found.error().text());
    }
    return CredentialCheck::kUnanswered;
  } catch (const std::exception& e) {
    _safe_print(std::string("❌ Erro na autenticação: ") + e.what());
    return CredentialCheck::kUnanswered;
  }
}

bool autenticar_usuario(const std::string& email, const std::string& senha) {
  return verificar_credenciais(email, senha) == CredentialCheck::kMatch;
}

}  // namespace velmora::web
