// velmora-fake-directory [DOCUMENTO.json]
//
// Serves a fake user directory until SIGINT or SIGTERM, so that the program can
// be tried without a real one. With a file, serves its content as the
// document; without one, serves a single demo account. Prints, one KEY=value
// per line on standard output, the address to use as FIREBASE_DB_URL (URL),
// the CA file to use as SSL_CERT_FILE (CA) and, for the demo account, its
// EMAIL and SENHA. The CA file is removed when it ends.
#include <signal.h>

#include <cstdio>
#include <exception>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>

#include "fake_directory.h"
#include "util/paths.h"

namespace {

constexpr char kDemoEmail[] = "demo@velmora.local";
constexpr char kDemoPassword[] = "velmora123";

std::string demo_document() {
  return std::string(R"({"demo":{"email":")") + kDemoEmail + R"(","senha":")" + kDemoPassword +
         R"(","nome":"Conta de demonstração"}})";
}

bool read_file(const char* name, std::string& text) {
  std::ifstream in(velmora::path_from_utf8(name), std::ios::binary);
  std::ostringstream content;
  content << in.rdbuf();
  text = content.str();
  return in.good() || in.eof();
}

}  // namespace

int main(int argc, char** argv) {
  if (argc > 2) {
    std::cerr << "uso: velmora-fake-directory [DOCUMENTO.json]\n";
    return 2;
  }
  std::string document;
  if (argc == 2 && !read_file(argv[1], document)) {
    std::cerr << "não foi possível ler " << argv[1] << "\n";
    return 1;
  }

  // Blocked before any thread starts, so every thread inherits the mask and
  // the signals wait for sigwait below.
  sigset_t stop;
  sigemptyset(&stop);
  sigaddset(&stop, SIGINT);
  sigaddset(&stop, SIGTERM);
  pthread_sigmask(SIG_BLOCK, &stop, nullptr);

  try {
    velmora::FakeDirectory directory;
    directory.set_document(argc == 2 ? document : demo_document());
    std::cout << "URL=" << directory.url() << "\n"
              << "CA=" << velmora::path_to_utf8(directory.ca_file()) << "\n";
    if (argc == 1) std::cout << "EMAIL=" << kDemoEmail << "\nSENHA=" << kDemoPassword << "\n";
    std::cout.flush();

    int received = 0;
    sigwait(&stop, &received);
  } catch (const std::exception& error) {
    std::cerr << "diretório falso não iniciou: " << error.what() << "\n";
    return 1;
  }
  return 0;
}
