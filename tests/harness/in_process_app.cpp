#include "in_process_app.h"

#include <unistd.h>

#include <cstdlib>
#include <map>
#include <stdexcept>

#include "host/console.h"
#include "host/folders.h"
#include "host/process_state.h"
#include "output/output_folder.h"
#include "platform/crypto.h"
#include "platform/environment.h"
#include "platform/local_clock.h"
#include "tools/image_module_loader.h"
#include "util/date_time.h"
#include "util/program_constants.h"
#include "web/app.h"
#include "web/directory_module_loader.h"
#include "web/routes.h"
#include "web/user_directory.h"

extern char** environ;

namespace velmora::testing {

namespace {

// Makes `variables` the whole environment of the process.
void set_environment(const std::map<std::string, std::string>& variables) {
  clearenv();
  for (const auto& [name, value] : variables) setenv(name.c_str(), value.c_str(), 1);
}

// The CA file that SSL_CERT_FILE names in every world of this process.
const fs::path& process_ca_file() {
  static const fs::path file =
      fs::temp_directory_path() / ("velmora-in-process-ca-" + std::to_string(getpid()) + ".pem");
  return file;
}

}  // namespace

InProcessApp::InProcessApp(const WorldOptions& options) : TestedProgram(options) {
  if (programs_in_process()++ > 0) {
    --programs_in_process();
    throw std::logic_error("one InProcessApp at a time in a process");
  }
  for (char** variable = environ; *variable != nullptr; ++variable) {
    environment_before_.emplace_back(*variable);
  }
  try {
    // The world's environment and nothing of the test's own, as the program
    // gets it; the fake directory's thread started above reads none of it.
    std::map<std::string, std::string> variables = environment();
    // The program decides once per process which certificates it trusts, by
    // the path SSL_CERT_FILE names: every world of this process names the
    // same file, which holds the CA of the fake directory of the world in
    // force.
    if (auto named = variables.find("SSL_CERT_FILE"); named != variables.end()) {
      fs::copy_file(named->second, process_ca_file(), fs::copy_options::overwrite_existing);
      named->second = process_ca_file().string();
    }
    set_environment(variables);
    working_folder_ = fs::current_path();
    fs::current_path(root());
    set_console_observer(
        [this](std::string_view line, bool error) { console_.append(error, line); });
    start();
  } catch (...) {
    if (server_.joinable()) {
      app_->stop();
      server_.join();
    }
    app_.reset();
    give_back_the_process();
    throw;
  }
}

void InProcessApp::start() {
  // What the program's start-up does before it serves, as a packaged run of
  // the build's installation.
  tools::prepare_image_module_environment();
  _force_utf8_console();
  _install_safe_print();
  web::carregar_firebase_db_url();
  host::Folders folders;
  folders.kind = host::RunKind::kPackaged;
  folders.base_dir = VELMORA_INSTALLED_SHARE;
  Result<fs::path> runtime = host::_appdata_dir();
  if (!runtime) throw std::runtime_error("no app-data folder: " + runtime.error().text());
  folders.runtime_dir = *runtime;
  Result<host::WorkFolder> work = host::fixar_pasta_de_trabalho(temp_folder());
  if (!work) throw std::runtime_error("no work folder: " + work.error().text());
  folders.upload_folder = work->path;
  folders.upload_folder_notice = work->notice;
  host::set_folders(folders);
  std::optional<fs::path> static_dir = folders.base_dir / "static";
  if (!fs::is_directory(*static_dir)) static_dir.reset();
  app_ =
      std::make_unique<web::App>(folders.base_dir / "templates", static_dir, random_hex_token(32));
  host::ULTIMO_ACESSO = unix_seconds_now();
  host::set_servidor_iniciado(local_now());
  host::WEBVIEW_AVAILABLE = false;
  host::WEBVIEW_WINDOW = false;
  web::registrar_rotas(*app_);
  output::set_config_path(folders.runtime_dir / "output_config.json");

  // What its server thread does.
  host::SERVIDOR_RODANDO = true;
  app_->set_body_limit(kRequestBodyLimit);
  server_ = std::thread([this] {
    Status served =
        app_->serve(kServerAddress, 0, host::UPLOAD_FOLDER(), [this](unsigned short port) {
          std::lock_guard lock(mutex_);
          port_ = port;
          bound_ = port != 0;
          bound_changed_.notify_all();
        });
    std::lock_guard lock(mutex_);
    failure_ = served ? "it stopped" : served.error().text();
    bound_changed_.notify_all();
  });
  std::unique_lock lock(mutex_);
  bound_changed_.wait(lock, [this] { return bound_ || !failure_.empty(); });
  if (!bound_) throw std::runtime_error("the application did not start: " + failure_);
  lock.unlock();
  // The test's own image code starts libvips too, and libvips lets a second
  // start return at once while the first is still registering its classes
  // ('class "black" not found'): the module's start ends before the test
  // goes on.
  (void)tools::image_module().get();
  web::directory_module().preload();
}

InProcessApp::~InProcessApp() {
  app_->stop();
  server_.join();
  app_.reset();
  // The directory module loads on a thread of its own (the image module was
  // waited for at the start); still loading its libraries when the test's
  // process exits, it would crash it.
  (void)web::directory_module().get();
  give_back_the_process();
}

void InProcessApp::give_back_the_process() {
  set_console_observer({});
  std::error_code ec;
  if (!working_folder_.empty()) fs::current_path(working_folder_, ec);
  std::map<std::string, std::string> before;
  for (const std::string& variable : environment_before_) {
    const std::size_t equals = variable.find('=');
    if (equals == std::string::npos) continue;
    before[variable.substr(0, equals)] = variable.substr(equals + 1);
  }
  set_environment(before);
  fs::remove(process_ca_file(), ec);
  --programs_in_process();
}

int InProcessApp::pid() const { return static_cast<int>(getpid()); }

fs::path InProcessApp::upload_folder() const { return host::UPLOAD_FOLDER(); }

}  // namespace velmora::testing
