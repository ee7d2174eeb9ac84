#include "web/user_directory.h"

#include <nlohmann/json.hpp>
#include <stdexcept>

#include "config.h"
#include "host/console.h"
#include "host/environment.h"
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
         (v.is_number() && v.get<double>() == 0) || (v.is_string() && v.get<std::string>().empty()) ||
         ((v.is_object() || v.is_array()) && v.empty());
}

}  // namespace

void carregar_firebase_db_url() {
#ifdef VELMORA_CONFIG_FIREBASE_DB_URL
  setting() = VELMORA_CONFIG_FIREBASE_DB_URL;
#else
  setting() = host::get_environment("FIREBASE_DB_URL").value_or("");
#endif
}

const std::string& FIREBASE_DB_URL() { return setting(); }
void set_firebase_db_url(std::string url) { setting() = std::move(url); }

bool autenticar_usuario(const std::string& email, const std::string& senha) {
  if (FIREBASE_DB_URL().empty()) {
    _safe_print("⚠️ FIREBASE_DB_URL não configurada. Bloqueando login por segurança.");
    return false;
  }
  try {
    // Without its client the directory cannot be reached, which the user
    // meets as any other connection failure.
    const DirectoryModule* client = directory_module(nullptr);
    if (client == nullptr) {
      _safe_print("❌ Erro de conexão com Firebase");
      return false;
    }
    // libcurl does not read SSL_CERT_FILE itself; honouring it lets a private
    // CA bundle be named the standard way.
    DirectoryFetch fetch = client->fetch(FIREBASE_DB_URL(),
                                         host::get_environment("SSL_CERT_FILE").value_or(""));
    if (fetch.failure == FetchFailure::kTimeout) {
      _safe_print("❌ Timeout na conexão com Firebase");
      return false;
    }
    if (fetch.failure == FetchFailure::kConnection) {
      _safe_print("❌ Erro de conexão com Firebase");
      return false;
    }
    if (fetch.failure == FetchFailure::kOther) throw std::runtime_error(fetch.detail);
    if (fetch.status >= 400 && fetch.status <= 599) {
      throw std::runtime_error("resposta HTTP " + std::to_string(fetch.status));
    }
    ordered_json doc = ordered_json::parse(fetch.body, nullptr, false);
    if (doc.is_discarded()) throw std::runtime_error("a resposta não é JSON");
    if (is_empty_value(doc)) {
      _safe_print("⚠️  Base de dados Firebase vazia");
      return false;
    }
    if (!doc.is_object()) throw std::runtime_error("a base de usuários não é um objeto JSON");
    for (const auto& [id, record] : doc.items()) {
      if (!record.is_object()) {
        throw std::runtime_error("registro de usuário inválido: " + id);
      }
      auto e = record.find("email");
      if (e == record.end() || !e->is_string() || e->get<std::string>() != email) continue;
      auto s = record.find("senha");
      if (s == record.end() || !s->is_string() || s->get<std::string>() != senha) continue;
      _safe_print("✅ Usuário autenticado: " + email);
      return true;
    }
    _safe_print("❌ Credenciais inválidas para: " + email);
    return false;
  } catch (const std::exception& e) {
    _safe_print(std::string("❌ Erro na autenticação: ") + e.what());
    return false;
  }
}

}  // namespace velmora::web
