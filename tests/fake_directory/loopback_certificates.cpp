#include "loopback_certificates.h"

#include <openssl/bio.h>
#include <openssl/bn.h>
#include <openssl/ecdsa.h>
#include <openssl/err.h>
#include <openssl/pem.h>
#include <openssl/x509v3.h>

#include <stdexcept>

namespace velmora {
namespace {

constexpr long kOneHour = 60L * 60;
constexpr long kThirtyDays = 30L * 24 * kOneHour;

[[noreturn]] void fail(const std::string& step) {
  char reason[256] = "unknown reason";
  if (unsigned long code = ERR_get_error(); code != 0) {
    ERR_error_string_n(code, reason, sizeof reason);
  }
  ERR_clear_error();
  throw std::runtime_error(step + ": " + reason);
}

EvpPkeyPtr make_key() {
  EvpPkeyPtr key(EVP_EC_gen("P-256"));
  if (!key) fail("generating a key");
  return key;
}

void add_extension(X509& certificate, X509& issuer, int nid, const char* value) {
  X509V3_CTX context;
  X509V3_set_ctx(&context, &issuer, &certificate, nullptr, nullptr, 0);
  X509_EXTENSION* extension = X509V3_EXT_conf_nid(nullptr, &context, nid, value);
  if (extension == nullptr) fail(std::string("making extension ") + OBJ_nid2sn(nid));
  const bool added = X509_add_ext(&certificate, extension, -1) == 1;
  X509_EXTENSION_free(extension);
  if (!added) fail(std::string("adding extension ") + OBJ_nid2sn(nid));
}

// A certificate for `key` named `common_name`, not yet carrying extensions
// or a signature. `issuer` is null for a self-signed one.
X509Ptr make_unsigned(EVP_PKEY& key, const char* common_name, X509* issuer) {
  X509Ptr certificate(X509_new());
  if (!certificate) fail("allocating a certificate");
  X509* x = certificate.get();
  if (X509_set_version(x, X509_VERSION_3) != 1) fail("setting the version");

  // Random serials keep a client that caches certificates from confusing two runs.
  BIGNUM* serial = BN_new();
  const bool serial_set = serial != nullptr &&
                          BN_rand(serial, 63, BN_RAND_TOP_ANY, BN_RAND_BOTTOM_ANY) == 1 &&
                          BN_to_ASN1_INTEGER(serial, X509_get_serialNumber(x)) != nullptr;
  BN_free(serial);
  if (!serial_set) fail("setting the serial number");

  // Backdated so that a client clock a little behind still accepts it.
  if (X509_gmtime_adj(X509_getm_notBefore(x), -kOneHour) == nullptr ||
      X509_gmtime_adj(X509_getm_notAfter(x), kThirtyDays) == nullptr) {
    fail("setting the validity");
  }

  X509_NAME* name = X509_get_subject_name(x);
  if (X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_UTF8,
                                 reinterpret_cast<const unsigned char*>(common_name), -1, -1,
                                 0) != 1) {
    fail("setting the subject");
  }
  X509_NAME* issuer_name = issuer != nullptr ? X509_get_subject_name(issuer) : name;
  if (X509_set_issuer_name(x, issuer_name) != 1) fail("setting the issuer");
  if (X509_set_pubkey(x, &key) != 1) fail("setting the public key");
  return certificate;
}

// Whether both halves of the certificate's ECDSA signature take their full
// 32 bytes. Wine's certificate chain check misreads a signature with a
// shorter half (about one in a hundred), and the Windows tests' sign-in then
// failed now and then with CERT_TRUST_IS_NOT_SIGNATURE_VALID.
bool full_length_signature(const X509& certificate) {
  const ASN1_BIT_STRING* signature = nullptr;
  X509_get0_signature(&signature, nullptr, &certificate);
  const unsigned char* der = signature->data;
  ECDSA_SIG* halves = d2i_ECDSA_SIG(nullptr, &der, signature->length);
  if (halves == nullptr) fail("reading a signature");
  const BIGNUM* r = nullptr;
  const BIGNUM* s = nullptr;
  ECDSA_SIG_get0(halves, &r, &s);
  const bool full = BN_num_bytes(r) == 32 && BN_num_bytes(s) == 32;
  ECDSA_SIG_free(halves);
  return full;
}

// Signed again until the signature suits every client of the tests: each
// ECDSA signature is new.
void sign(X509& certificate, EVP_PKEY& issuer_key) {
  do {
    if (X509_sign(&certificate, &issuer_key, EVP_sha256()) == 0) fail("signing a certificate");
  } while (!full_length_signature(certificate));
}

}  // namespace

LoopbackCertificates make_loopback_certificates() {
  EvpPkeyPtr ca_key = make_key();
  X509Ptr ca = make_unsigned(*ca_key, "Velmora fake directory CA", nullptr);
  add_extension(*ca, *ca, NID_basic_constraints, "critical,CA:TRUE,pathlen:0");
  add_extension(*ca, *ca, NID_key_usage, "critical,keyCertSign,cRLSign");
  add_extension(*ca, *ca, NID_subject_key_identifier, "hash");
  sign(*ca, *ca_key);

  EvpPkeyPtr server_key = make_key();
  X509Ptr server = make_unsigned(*server_key, "127.0.0.1", ca.get());
  add_extension(*server, *ca, NID_basic_constraints, "critical,CA:FALSE");
  add_extension(*server, *ca, NID_key_usage, "critical,digitalSignature");
  add_extension(*server, *ca, NID_ext_key_usage, "serverAuth");
  // The name too: curl's Schannel (the Windows program) matches DNS names only.
  add_extension(*server, *ca, NID_subject_alt_name, "IP:127.0.0.1,DNS:localhost");
  add_extension(*server, *ca, NID_subject_key_identifier, "hash");
  add_extension(*server, *ca, NID_authority_key_identifier, "keyid:always");
  sign(*server, *ca_key);

  return {std::move(ca), std::move(server), std::move(server_key)};
}

std::string certificate_pem(X509& certificate) {
  BIO* bio = BIO_new(BIO_s_mem());
  if (bio == nullptr) fail("allocating a memory buffer");
  std::string pem;
  if (PEM_write_bio_X509(bio, &certificate) == 1) {
    char* data = nullptr;
    const long size = BIO_get_mem_data(bio, &data);
    pem.assign(data, static_cast<std::size_t>(size));
  }
  BIO_free(bio);
  if (pem.empty()) fail("writing a certificate as PEM");
  return pem;
}

}  // namespace velmora
