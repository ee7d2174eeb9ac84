// The remote user directory and the credential check against it.
#pragma once

#include <string>

namespace velmora::web {

// FIREBASE_DB_URL: from the configuration unit when it defines the setting,
// else from the environment, else empty. Read once by carregar_firebase_db_url
// at start-up, before any other thread runs.
void carregar_firebase_db_url();
const std::string& FIREBASE_DB_URL();

enum class CredentialCheck {
  kMatch,       // a record holds exactly this address and password
  kWrong,       // the directory answered, and no record matched
  kUnanswered,  // no setting, an empty directory, or no usable answer
};

// Whether a record of the directory has exactly this e-mail address and
// password; autenticar_usuario below says the rest.
CredentialCheck verificar_credenciais(const std::string& email, const std::string& senha);

// True when a record of the directory has exactly this e-mail address and
// password (both already trimmed, the address lower-cased). Fetches the whole
// directory over HTTPS (10 s time-out, standard certificate verification,
// SSL_CERT_FILE honoured when it names a readable file, which the first call
// says on the console) at each call, through the directory module, which
// the first call loads when no preload has; logs one line for the outcome.
// Never throws.
bool autenticar_usuario(const std::string& email, const std::string& senha);

}  // namespace velmora::web
