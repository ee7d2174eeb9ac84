// A throwaway certificate authority and a server certificate it signed for the
// IP address 127.0.0.1, made in memory so that a test server can be verified
// by name without any file or key outliving the run.
#pragma once

#include <openssl/evp.h>
#include <openssl/x509.h>

#include <memory>
#include <string>

namespace velmora {

struct X509Free {
  void operator()(X509* certificate) const { X509_free(certificate); }
};
struct EvpPkeyFree {
  void operator()(EVP_PKEY* key) const { EVP_PKEY_free(key); }
};
using X509Ptr = std::unique_ptr<X509, X509Free>;
using EvpPkeyPtr = std::unique_ptr<EVP_PKEY, EvpPkeyFree>;

struct LoopbackCertificates {
  X509Ptr ca;      // self-signed; the CA key is dropped once the server certificate is signed
  X509Ptr server;  // subjectAltName IP:127.0.0.1 and DNS:localhost, serverAuth, valid from an
                   // hour ago for 30 days
  EvpPkeyPtr server_key;
};

// Fresh keys (P-256) and certificates at every call. Throws std::runtime_error
// with the failing step and OpenSSL's reason.
LoopbackCertificates make_loopback_certificates();

// The certificate in PEM form. Throws std::runtime_error on failure.
std::string certificate_pem(X509& certificate);

}  // namespace velmora
