#include <httplib.h>

#include "program.h"

namespace velmora::testing {

namespace {

httplib::Headers request_headers(const Browser& b) {
  httplib::Headers h = {{"Host", b.host}};
  if (!b.cookie.empty()) h.emplace("Cookie", "velmora_session=" + b.cookie);
  return h;
}

httplib::Client client() {
  httplib::Client c("127.0.0.1", 5000);
  c.set_connection_timeout(5);
  c.set_read_timeout(120);
  c.set_write_timeout(120);
  return c;
}

std::multimap<std::string, std::string> lower_names(const httplib::Headers& headers) {
  std::multimap<std::string, std::string> out;
  for (const auto& [k, v] : headers) {
    std::string name = k;
    for (char& c : name) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    out.emplace(name, v);
  }
  return out;
}

}  // namespace

std::string Answer::header(const std::string& name) const {
  auto it = headers.find(name);
  return it == headers.end() ? "" : it->second;
}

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
  auto c = client();
  auto res = c.Get(path.c_str(), request_headers(*this));
  if (!res) throw std::runtime_error("GET " + path + " failed: " + httplib::to_string(res.error()));
  return finish(res->status, res->body, lower_names(res->headers));
}

Answer Browser::post_form(const std::string& path,
                          const std::vector<std::pair<std::string, std::string>>& fields) {
  httplib::Params params;
  for (const auto& [k, v] : fields) params.emplace(k, v);
  std::string body = httplib::detail::params_to_query_str(params);
  return post_raw(path, body, "application/x-www-form-urlencoded");
}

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
  auto c = client();
  auto res = c.Post(path.c_str(), request_headers(*this), body, type.c_str());
  if (!res) throw std::runtime_error("POST " + path + " failed: " + httplib::to_string(res.error()));
  return finish(res->status, res->body, lower_names(res->headers));
}

bool Browser::sign_in(const std::string& email, const std::string& senha) {
  Answer a = post_form("/login", {{"email", email}, {"senha", senha}});
  return a.status == 302 && a.header("location") == "/";
}

bool Browser::set_output_folder(const fs::path& folder) {
  Answer a = post_form("/config/salvar", {{"pasta", folder.string()}});
  return a.status == 200 && a.body.find("Pasta definida: ") != std::string::npos;
}

}  // namespace velmora::testing
