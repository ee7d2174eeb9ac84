#include "web/user_directory.h"

#include <curl/curl.h>

#include <nlohmann/json.hpp>
#include <stdexcept>

#include "config.h"
#include "host/console.h"
#include "host/environment.h"

namespace velmora::web {

using nlohmann::ordered_json;

namespace {

std::string& setting() {
  static std::string url;
  return url;
}

enum class FetchFailure { kNone, kTimeout, kConnection, kOther };

struct Fetch {
  FetchFailure failure = FetchFailure::kNone;
  std::string detail;
  long status = 0;
  std::string body;
};

std::size_t collect(char* data, std::size_t size, std::size_t count, void* target) {
  static_cast<std::string*>(target)->append(data, size * count);
  return size * count;
}

Fetch fetch_directory(const std::string& url) {
  Fetch result;
  CURL* curl = curl_easy_init();
  if (!curl) {
    result.failure = FetchFailure::kOther;
    result.detail = "cliente HTTPS indisponível";
    return result;
  }
  curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
  curl_easy_setopt(curl, CURLOPT_HTTPGET, 1L);
  curl_easy_setopt(curl, CURLOPT_TIMEOUT_MS, 10000L);
  curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(curl, CURLOPT_SSL_VERIFYPEER, 1L);
  curl_easy_setopt(curl, CURLOPT_SSL_VERIFYHOST, 2L);
  curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "https,http");
  // libcurl does not read SSL_CERT_FILE itself; honouring it lets a private
  // CA bundle be named the standard way.
  std::string ca_file = host::get_environment("SSL_CERT_FILE").value_or("");
  if (!ca_file.empty()) curl_easy_setopt(curl, CURLOPT_CAINFO, ca_file.c_str());
  curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, collect);
  curl_easy_setopt(curl, CURLOPT_WRITEDATA, &result.body);
  char error[CURL_ERROR_SIZE] = {0};
  curl_easy_setopt(curl, CURLOPT_ERRORBUFFER, error);

  CURLcode code = curl_easy_perform(curl);
  curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &result.status);
  curl_easy_cleanup(curl);
  switch (code) {
    case CURLE_OK:
      break;
    case CURLE_OPERATION_TIMEDOUT:
      result.failure = FetchFailure::kTimeout;
      break;
    case CURLE_COULDNT_RESOLVE_HOST:
    case CURLE_COULDNT_RESOLVE_PROXY:
    case CURLE_COULDNT_CONNECT:
    case CURLE_SSL_CONNECT_ERROR:
    case CURLE_PEER_FAILED_VERIFICATION:
    case CURLE_SSL_CACERT_BADFILE:
    case CURLE_SEND_ERROR:
    case CURLE_RECV_ERROR:
    case CURLE_GOT_NOTHING:
      result.failure = FetchFailure::kConnection;
      break;
    default:
      result.failure = FetchFailure::kOther;
      break;
  }
  if (code != CURLE_OK) result.detail = *error ? error : curl_easy_strerror(code);
  return result;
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
    Fetch fetch = fetch_directory(FIREBASE_DB_URL());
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
