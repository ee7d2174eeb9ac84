/*
 * Sends HTTP requests to the program under test through libcurl, behaving like a browser that
 * holds one session cookie. Form and multipart posts are first built into body bytes and handed to
 * post_raw; it and get both call send, which gathers the reply in a Received through two
 * callbacks. finish then updates the cookie from the reply's Set-Cookie headers and builds the
 * Answer, so the next request of the same Browser carries the session. Redirects are not followed
 * and error statuses come back as ordinary answers, while a failed transfer throws.
 */
#include <curl/curl.h>

#include <cctype>
#include <memory>
#include <mutex>
#include <nlohmann/json.hpp>
#include <stdexcept>

#include "program.h"

namespace velmora::testing {

namespace {

struct Received {
  std::string body;
  std::multimap<std::string, std::string> headers;  // names in lower case
};

// libcurl may deliver one body in several pieces, hence the append. Returning anything but the
// full byte count would make it abort the transfer.
std::size_t on_body(char* data, std::size_t size, std::size_t count, void* target) {
  static_cast<Received*>(target)->body.append(data, size * count);
  return size * count;
}

// Called with one whole header line at a time: "Set-Cookie: a=b\r\n" is stored as "set-cookie" and
// "a=b". Repeated headers each keep their own entry, in order of arrival.
std::size_t on_header(char* data, std::size_t size, std::size_t count, void* target) {
  std::string line(data, size * count);
  std::size_t colon = line.find(':');
  if (colon != std::string::npos && line.rfind("HTTP/", 0) != 0) {
    std::string name = line.substr(0, colon);
    for (char& c : name) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    std::string value = line.substr(colon + 1);
    value.erase(0, value.find_first_not_of(" \t"));
    value.erase(value.find_last_not_of(" \t\r\n") + 1);
    static_cast<Received*>(target)->headers.emplace(std::move(name), std::move(value));
  } else if (line.rfind("HTTP/", 0) == 0) {
    // A new status line (after a 100 Continue) starts the headers afresh.
    static_cast<Received*>(target)->headers.clear();
  }
  return size * count;
}

// One request to the browser's program with the browser's Host and cookie.
// `body` is null for a GET.
void send(const Browser& b, const std::string& path, const std::string* body,
          const std::string& type, int* status_out, Received* received) {
  static std::once_flag once;
  std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
  std::unique_ptr<CURL, decltype(&curl_easy_cleanup)> curl(curl_easy_init(), curl_easy_cleanup);
  if (!curl) throw std::runtime_error("curl_easy_init failed");
  CURL* c = curl.get();
  std::string url = "http://127.0.0.1:" + std::to_string(b.port) + path;
  curl_easy_setopt(c, CURLOPT_URL, url.c_str());
  // The path goes out as the test wrote it, dot segments included.
  curl_easy_setopt(c, CURLOPT_PATH_AS_IS, 1L);
  // Keeps libcurl from using signals for its time-outs, since tests may send from several threads.
  curl_easy_setopt(c, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(c, CURLOPT_CONNECTTIMEOUT, 5L);
  curl_easy_setopt(c, CURLOPT_TIMEOUT, 120L);
  // Bypasses any proxy named in the environment, which could otherwise receive the loopback
  // requests.
  curl_easy_setopt(c, CURLOPT_NOPROXY, "*");
  curl_slist* headers = nullptr;
  headers = curl_slist_append(headers, ("Host: " + b.host).c_str());
  if (!b.cookie.empty()) {
    headers = curl_slist_append(headers, ("Cookie: velmora_session=" + b.cookie).c_str());
  }
  // Browsers send forms at once, without waiting for "100 Continue".
  headers = curl_slist_append(headers, "Expect:");
  for (const std::string& extra : b.extra_headers)
    headers = curl_slist_append(headers, extra.c_str());
  if (body) {
    headers = curl_slist_append(headers, ("Content-Type: " + type).c_str());
    curl_easy_setopt(c, CURLOPT_POST, 1L);
    // libcurl does not copy these bytes, so the body must outlive the transfer. The explicit size
    // below lets it contain null bytes.
    curl_easy_setopt(c, CURLOPT_POSTFIELDS, body->data());
    curl_easy_setopt(c, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(body->size()));
  }
  // libcurl only borrows the list, so it has to live until the transfer ends; the owner also frees
  // it when a failure throws.
  std::unique_ptr<curl_slist, decltype(&curl_slist_free_all)> header_list(headers,
                                                                          curl_slist_free_all);
  curl_easy_setopt(c, CURLOPT_HTTPHEADER, headers);
  curl_easy_setopt(c, CURLOPT_WRITEFUNCTION, on_body);
  curl_easy_setopt(c, CURLOPT_WRITEDATA, received);
  curl_easy_setopt(c, CURLOPT_HEADERFUNCTION, on_header);
  curl_easy_setopt(c, CURLOPT_HEADERDATA, received);
  CURLcode result = curl_easy_perform(c);
  if (result != CURLE_OK) {
    throw std::runtime_error(std::string(body ? "POST " : "GET ") + path +
                             " failed: " + curl_easy_strerror(result));
  }
  long status = 0;
  curl_easy_getinfo(c, CURLINFO_RESPONSE_CODE, &status);
  *status_out = static_cast<int>(status);
}

// Form encoding, byte by byte: "a b&c" becomes "a+b%26c". The unsigned char keeps bytes above 127
// from giving a negative index into kHex.
std::string url_encoded(const std::string& text) {
  static const char* kHex = "0123456789ABCDEF";
  std::string out;
  for (unsigned char c : text) {
    if (std::isalnum(c) || c == '-' || c == '_' || c == '.' || c == '~') {
      out += static_cast<char>(c);
    } else if (c == ' ') {
      out += '+';
    } else {
      out += '%';
      out += kHex[c >> 4];
      out += kHex[c & 15];
    }
  }
  return out;
}

}  // namespace

// host is built from the port member, so port must be declared before host in the class.
Browser::Browser() : port(installed_program_port()), host("127.0.0.1:" + std::to_string(port)) {}

Browser::Browser(const TestedProgram& program) : port(program.port()), host(program.host()) {}

// The name must be given in lower case, as the keys are stored. A missing header gives an empty
// string, a repeated one its first value.
std::string Answer::header(const std::string& name) const {
  auto it = headers.find(name);
  return it == headers.end() ? "" : it->second;
}

// "%2F" becomes "/", while an escape cut short at the end, such as "%2", is kept as it stands. A
// "+" is not turned into a space, and "%zz" makes std::stoi throw.
std::string percent_decoded(std::string_view text) {
  std::string decoded;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '%' && i + 2 < text.size()) {
      decoded += static_cast<char>(std::stoi(std::string(text.substr(i + 1, 2)), nullptr, 16));
      i += 2;
    } else {
      decoded += text[i];
    }
  }
  return decoded;
}

// Prefers the encoded UTF-8 name and falls back to the plain one. Without a closing ";" the length
// comes out huge and substr stops at the end of the header.
std::string Answer::download_name() const {
  const std::string disposition = header("content-disposition");
  const std::string marker = "filename*=UTF-8''";
  const std::size_t at = disposition.find(marker);
  if (at == std::string::npos) return ascii_download_name();
  return percent_decoded(
      disposition.substr(at + marker.size(), disposition.find(';', at) - at - marker.size()));
}

std::string Answer::ascii_download_name() const {
  const std::string disposition = header("content-disposition");
  const std::string marker = "filename=\"";
  const std::size_t at = disposition.find(marker);
  if (at == std::string::npos) return "";
  const std::size_t start = at + marker.size();
  return disposition.substr(start, disposition.find('"', start) - start);
}

// The header holds a percent-encoded JSON array; each entry is returned as "nome (motivo)". An
// absent header means an empty list, and malformed JSON throws.
std::vector<std::string> Answer::left_out() const {
  const std::string list = header("velmora-ficaram-de-fora");
  std::vector<std::string> files;
  if (list.empty()) return files;
  for (const nlohmann::json& file : nlohmann::json::parse(percent_decoded(list))) {
    files.push_back(file["nome"].get<std::string>() + " (" + file["motivo"].get<std::string>() +
                    ")");
  }
  return files;
}

// For "velmora_session=abc; Path=/" the prefix is 16 long and ";" is at 19, so 3 characters,
// "abc", are kept. "Max-Age=0" empties the cookie, and send then omits the Cookie header. With
// several session cookies the last one wins.
Answer Browser::finish(int status, std::string body,
                       const std::multimap<std::string, std::string>& headers) {
  auto range = headers.equal_range("set-cookie");
  for (auto it = range.first; it != range.second; ++it) {
    const std::string& value = it->second;
    const std::string prefix = "velmora_session=";
    if (value.rfind(prefix, 0) != 0) continue;
    std::string v = value.substr(prefix.size(), value.find(';') - prefix.size());
    cookie = value.find("Max-Age=0") != std::string::npos ? "" : v;
  }
  return Answer{status, std::move(body), headers};
}

Answer Browser::get(const std::string& path) {
  Received received;
  int status = 0;
  send(*this, path, nullptr, "", &status, &received);
  return finish(status, std::move(received.body), received.headers);
}

Answer Browser::post_form(const std::string& path,
                          const std::vector<std::pair<std::string, std::string>>& fields) {
  std::string body;
  for (const auto& [k, v] : fields) {
    if (!body.empty()) body += '&';
    body += url_encoded(k) + "=" + url_encoded(v);
  }
  return post_raw(path, body, "application/x-www-form-urlencoded");
}

// A part with a content type is sent as a file, with its filename; without one it is a plain field
// and filename is ignored. Contents go in unescaped, so they must not contain the boundary.
Answer Browser::post_multipart(const std::string& path, const std::vector<Part>& parts) {
  const std::string boundary = "----velmoraTestBoundary7MA4YWxkTrZu0gW";
  std::string body;
  for (const auto& part : parts) {
    body += "--" + boundary + "\r\n";
    body += "Content-Disposition: form-data; name=\"" + part.name + "\"";
    if (!part.content_type.empty()) body += "; filename=\"" + part.filename + "\"";
    body += "\r\n";
    if (!part.content_type.empty()) body += "Content-Type: " + part.content_type + "\r\n";
    body += "\r\n" + part.content + "\r\n";
  }
  body += "--" + boundary + "--\r\n";
  return post_raw(path, body, "multipart/form-data; boundary=" + boundary);
}

Answer Browser::post_raw(const std::string& path, const std::string& body,
                         const std::string& type) {
  Received received;
  int status = 0;
  send(*this, path, &body, type, &status, &received);
  return finish(status, std::move(received.body), received.headers);
}

// Success is the redirect to "/", visible here because send does not follow it; by then finish has
// already stored any session cookie.
bool Browser::sign_in(const std::string& email, const std::string& senha) {
  Answer a = post_form("/login", {{"email", email}, {"senha", senha}});
  return a.status == 302 && a.header("location") == "/";
}

// The status alone does not count as success: the page must also contain the confirmation text, so
// this depends on its wording.
bool Browser::set_output_folder(const fs::path& folder) {
  Answer a = post_form("/config/salvar", {{"pasta", folder.string()}});
  return a.status == 200 && a.body.find("Pasta definida: ") != std::string::npos;
}

}  // namespace velmora::testing
