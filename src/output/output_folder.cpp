#include "output/output_folder.h"

#include <fstream>
#include <sstream>
#include <stdexcept>

#include "host/console.h"
#include "platform/atomic_write.h"
#include "platform/environment.h"
#include "platform/error_text.h"
#include "platform/file_ops.h"
#include "platform/long_path.h"
#include "platform/random_token.h"
#include "util/paths.h"
#include "util/unicode_text.h"

namespace velmora::output {

namespace fs = std::filesystem;

namespace {

fs::path& config_path() {
  static fs::path path;
  return path;
}

// "<description>: '<path>'", the form in which the settings page shows a
// failure of the file system.
std::string describe(const std::error_code& ec, const fs::path& path) {
  return error_text(ec) + ": '" + path_to_utf8(path) + "'";
}

// Refuses a path that the tools, the cookie and the console could not carry,
// before anything of it is created.
void check_folder_path(const std::string& path) {
  if (!is_valid_utf8(path)) throw std::runtime_error("o caminho não é texto UTF-8 válido");
  for (unsigned char c : path) {
    if (c < 0x20 || c == 0x7F) throw std::runtime_error("o caminho contém caracteres de controle");
  }
  if (path.size() > kMaxFolderPathBytes) {
    throw std::runtime_error("o caminho é longo demais (mais de " +
                             std::to_string(kMaxFolderPathBytes) + " bytes)");
  }
  // A relative path would be taken from wherever the program was started.
  if (!path_from_utf8(path).is_absolute()) {
    throw std::runtime_error("informe o caminho completo da pasta");
  }
}

bool is_folder(const std::string& path) {
  std::error_code ec;
  return !path.empty() && fs::is_directory(long_path_safe(path_from_utf8(path)), ec);
}

}  // namespace

void set_config_path(fs::path path) { config_path() = std::move(path); }
const fs::path& CONFIG_PATH() { return config_path(); }

std::string sugestao_downloads() {
  // Where the user has moved the Downloads folder, the system knows it.
  if (auto known = known_folder(KnownFolder::kDownloads)) {
    std::error_code ec;
    if (fs::is_directory(long_path_safe(*known), ec)) return path_to_utf8(*known);
  }
  fs::path home = home_folder();
  for (const char* name : {"Downloads", "Download", "Baixados"}) {
    std::error_code ec;
    if (fs::is_directory(home / name, ec)) return path_to_utf8(home / name);
  }
  return path_to_utf8(home / "Downloads");
}

namespace {

// The settings object in the file at CONFIG_PATH, which exists. Throws
// std::exception with the description when it cannot be read or used.
Settings read_settings_file() {
  std::ifstream in(long_path_safe(CONFIG_PATH()), std::ios::binary);
  if (!in) throw std::runtime_error(describe(std::make_error_code(std::errc::permission_denied),
                                             CONFIG_PATH()));
  std::ostringstream text;
  text << in.rdbuf();
  std::string content = text.str();
  // The JSON parser would skip a byte-order mark; the file is plain UTF-8
  // and one that starts with a mark was not written by this program.
  if (content.rfind("\xEF\xBB\xBF", 0) == 0) {
    throw std::runtime_error("marca de ordem de bytes no início do arquivo");
  }
  Settings cfg = Settings::parse(content);
  if (!cfg.is_object()) throw std::runtime_error("o conteúdo não é um objeto JSON");
  return cfg;
}

bool settings_file_readable() {
  try {
    read_settings_file();
    return true;
  } catch (const std::exception&) {
    return false;
  }
}

// A settings file that cannot be read holds what the user wrote into it, and
// a new file written over it would keep none of that: it is moved aside to
// output_config.json.invalido first (replacing an older one there).
void move_aside_if_unreadable() {
  std::error_code ec;
  if (!fs::exists(long_path_safe(CONFIG_PATH()), ec) || settings_file_readable()) return;
  fs::path aside = CONFIG_PATH();
  aside += ".invalido";
  if (std::error_code moved = replace_file(CONFIG_PATH(), aside)) {
    throw std::runtime_error(describe(moved, aside));
  }
  _safe_print("⚠️  Config persistida ilegível movida para: " + path_to_utf8(aside));
}

}  // namespace

Settings carregar_configuraçao_persistida() {
  std::error_code ec;
  if (!fs::exists(long_path_safe(CONFIG_PATH()), ec)) return Settings::object();
  try {
    return read_settings_file();
  } catch (const std::exception& e) {
    _safe_print("⚠️  Falha ao ler config persistida: " + describe_failure(e));
    return Settings::object();
  }
}

void salvar_configuracao_persistida(const Settings& cfg) {
  try {
    if (std::error_code ec = create_folders(CONFIG_PATH().parent_path())) {
      throw std::runtime_error(describe(ec, CONFIG_PATH().parent_path()));
    }
    fs::path temp = CONFIG_PATH();
    temp += ".tmp-" + random_hex_token(4);
    Status replaced = atomic_write(
        CONFIG_PATH(),
        [&](const fs::path& temporary) -> Status {
          if (std::error_code ec = write_file(temporary, cfg.dump(2, ' ', false))) {
            throw std::runtime_error(describe(ec, temporary));
          }
          move_aside_if_unreadable();
          return {};
        },
        temp);
    if (!replaced) throw std::runtime_error(replaced.error().text());
  } catch (const std::exception& e) {
    _safe_print("⚠️  Falha ao salvar config persistida: " + describe_failure(e));
  }
}

std::string get_output_dir(http::Request& request) {
  if (auto in_session = request.session().get("output_dir"); in_session && !in_session->empty()) {
    return *in_session;
  }
  Settings cfg = carregar_configuraçao_persistida();
  if (auto it = cfg.find("output_dir"); it != cfg.end() && it->is_string()) {
    std::string value = it->get<std::string>();
    if (!value.empty()) return value;
  }
  if (auto env = get_environment("QUILLET_OUTPUT_DIR"); env && !env->empty()) return *env;
  return sugestao_downloads();
}

std::string expand_typed_folder(const std::string& typed) {
  if (typed == "~") return path_to_utf8(home_folder());
  if (typed.rfind("~/", 0) == 0 || typed.rfind("~\\", 0) == 0) {
    return path_to_utf8(home_folder() / path_from_utf8(typed.substr(2)));
  }
  return typed;
}

std::string set_output_dir(http::Request& request, const std::string& path, bool persistir) {
  check_folder_path(path);
  fs::path folder = path_from_utf8(path);
  std::error_code ec = create_folders(folder);
  if (ec) throw std::runtime_error(describe(ec, folder));
  fs::path test = folder / ("__teste_" + random_hex_token(4) + ".tmp");
  ec = write_file(test, "ok");
  if (ec) throw std::runtime_error(describe(ec, test));
  // A virus scanner looks at the new file as it is closed.
  ec = remove_file(test);
  if (ec) throw std::runtime_error(describe(ec, test));

  request.session().set("output_dir", path);
  if (persistir) {
    Settings cfg = carregar_configuraçao_persistida();
    cfg["output_dir"] = path;
    salvar_configuracao_persistida(cfg);
  }
  _safe_print("📂 Pasta de saída definida: " + path);
  return path;
}

bool exigir_output_dir(http::Request& request) { return is_folder(get_output_dir(request)); }

http::PageValues output_ctx(http::Request& request) {
  std::string pasta = get_output_dir(request);
  return http::PageValues().set("pasta_atual", pasta).set("pasta_definida", is_folder(pasta));
}

}  // namespace velmora::output
