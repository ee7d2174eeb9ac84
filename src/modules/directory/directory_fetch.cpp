/*
 * Performs one blocking GET through libcurl and turns the outcome into a response or an Error
 * whose kind tells a time-out from an unreachable peer. start_https_client belongs before the
 * first fetch, since curl_easy_init would otherwise initialise the library itself, which is not
 * thread-safe in every build. Each fetch owns its handle, so calls share no transfer state.
 */
#include "modules/directory/directory_fetch.h"

#include <curl/curl.h>

#include <mutex>

#include "modules/directory/system_proxy.h"

namespace velmora::web {
namespace {

std::size_t collect(char* data, std::size_t size, std::size_t count, void* target) {
  // The data is not null-terminated, so its length comes from size * count. Returning any other
  // number would make curl abort the transfer.
  static_cast<std::string*>(target)->append(data, size * count);
  return size * count;
}

}  // namespace

Status start_https_client() {
  static std::once_flag once;
  static CURLcode code = CURLE_OK;
  // The first outcome is kept: later calls return the same success or failure without trying
  // again.
  std::call_once(once, [] { code = curl_global_init(CURL_GLOBAL_DEFAULT); });
  if (code == CURLE_OK) return Status();
  return Error(ErrorKind::kSystem, curl_easy_strerror(code));
}

Result<DirectoryResponse> fetch_directory(const std::string& url, const std::string& ca_file) {
  DirectoryResponse response;
  CURL* curl = curl_easy_init();
  if (!curl) return Error(ErrorKind::kSystem, "cliente HTTPS indisponível");
  curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
  curl_easy_setopt(curl, CURLOPT_HTTPGET, 1L);
  curl_easy_setopt(curl, CURLOPT_TIMEOUT_MS, 10000L);
  // Keeps curl from using signals for time-outs, which is unsafe in a program with several
  // threads.
  curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(curl, CURLOPT_SSL_VERIFYPEER, 1L);
  curl_easy_setopt(curl, CURLOPT_SSL_VERIFYHOST, 2L);
  curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "https,http");
  if (!ca_file.empty()) curl_easy_setopt(curl, CURLOPT_CAINFO, ca_file.c_str());
  curl_easy_setopt(curl, CURLOPT_SSL_OPTIONS, directory_ssl_options());
  const std::string proxy = system_proxy_for(url);
  // Left unset, curl still looks at its proxy environment variables.
  if (!proxy.empty()) curl_easy_setopt(curl, CURLOPT_PROXY, proxy.c_str());
  // A proxy that asks for Windows authentication (Negotiate or NTLM) gets the
  // user's own logon: empty credentials make curl's SSPI (or GSS-API)
  // answer with the session's. No password is ever given here.
  curl_easy_setopt(curl, CURLOPT_PROXYAUTH, CURLAUTH_ANY);
  curl_easy_setopt(curl, CURLOPT_PROXYUSERPWD, ":");
  curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, collect);
  curl_easy_setopt(curl, CURLOPT_WRITEDATA, &response.body);
  // Starts empty, so an empty text after the transfer means curl wrote no details and the code's
  // general description is used.
  char error[CURL_ERROR_SIZE] = {0};
  curl_easy_setopt(curl, CURLOPT_ERRORBUFFER, error);

  CURLcode code = curl_easy_perform(curl);
  curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &response.status);
  curl_easy_cleanup(curl);
  // An HTTP error such as 404 also arrives here as CURLE_OK, because CURLOPT_FAILONERROR is not
  // set; the caller must look at status.
  if (code == CURLE_OK) return response;
  ErrorKind kind = ErrorKind::kSystem;
  switch (code) {
    case CURLE_OPERATION_TIMEDOUT:
      kind = ErrorKind::kTimeout;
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
      kind = ErrorKind::kUnreachable;
      break;
    default:
      break;
  }
  return Error(kind, *error ? error : curl_easy_strerror(code));
}

long directory_ssl_options() { return CURLSSLOPT_REVOKE_BEST_EFFORT; }

}  // namespace velmora::web
