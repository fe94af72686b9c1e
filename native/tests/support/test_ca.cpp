/*
 * Builds a throwaway certificate authority and a server certificate it signs, both with fresh
 * P-256 keys, then turns them and the server key into PEM strings. The CA certificate is also
 * written to a file in a /tmp directory made once per process. test_certificates caches the result
 * in function-local statics, so all of this runs only on the first call.
 */
#include "support/test_ca.hpp"

#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>

#include <stdlib.h>

#include <memory>
#include <stdexcept>

#include "support/scratch.hpp"

namespace korvel::testing {
namespace {

using Key = std::unique_ptr<EVP_PKEY, decltype(&EVP_PKEY_free)>;
using Cert = std::unique_ptr<X509, decltype(&X509_free)>;

void check(bool ok, const char* what) {
  if (!ok) throw std::runtime_error(std::string("test CA: ") + what + " failed");
}

Key new_key() {
  Key key(EVP_EC_gen("P-256"), &EVP_PKEY_free);
  check(key != nullptr, "EVP_EC_gen");
  return key;
}

void add_extension(X509* cert, X509* issuer, int nid, const char* value) {
  X509V3_CTX ctx;
  X509V3_set_ctx_nodb(&ctx);
  // Passing the certificate itself as the issuer for the self-signed CA lets extensions that read
  // the issuer's key use the CA's own key.
  X509V3_set_ctx(&ctx, issuer, cert, nullptr, nullptr, 0);
  X509_EXTENSION* ext = X509V3_EXT_conf_nid(nullptr, &ctx, nid, value);
  check(ext != nullptr, "X509V3_EXT_conf_nid");
  X509_add_ext(cert, ext, -1);
  // X509_add_ext stores a copy, so the extension built here must still be freed.
  X509_EXTENSION_free(ext);
}

// A certificate for `subject_key` named `common_name`, signed by `issuer_key`
// as `issuer` (or self-signed when issuer is null).
Cert new_cert(EVP_PKEY* subject_key, const char* common_name, long serial, X509* issuer,
              EVP_PKEY* issuer_key) {
  Cert cert(X509_new(), &X509_free);
  check(cert != nullptr, "X509_new");
  // X.509 versions count from zero, so 2 marks a v3 certificate, which is needed for the
  // extensions below.
  X509_set_version(cert.get(), 2);
  ASN1_INTEGER_set(X509_get_serialNumber(cert.get()), serial);
  // Validity starts an hour in the past so a verifier whose clock runs slightly behind still
  // accepts it, and ends 604800 seconds, or seven days, from now.
  X509_gmtime_adj(X509_getm_notBefore(cert.get()), -3600);
  X509_gmtime_adj(X509_getm_notAfter(cert.get()), 7L * 24 * 3600);
  X509_set_pubkey(cert.get(), subject_key);
  X509_NAME* name = X509_get_subject_name(cert.get());
  X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC, reinterpret_cast<const unsigned char*>(common_name),
                             -1, -1, 0);
  X509* signer = issuer ? issuer : cert.get();
  X509_set_issuer_name(cert.get(), X509_get_subject_name(signer));
  if (issuer) {
    add_extension(cert.get(), signer, NID_basic_constraints, "critical,CA:FALSE");
    add_extension(cert.get(), signer, NID_subject_alt_name, "IP:127.0.0.1,DNS:localhost");
    add_extension(cert.get(), signer, NID_ext_key_usage, "serverAuth");
  } else {
    add_extension(cert.get(), signer, NID_basic_constraints, "critical,CA:TRUE");
    add_extension(cert.get(), signer, NID_key_usage, "critical,keyCertSign,cRLSign");
    add_extension(cert.get(), signer, NID_subject_key_identifier, "hash");
  }
  // This must come after the subject key identifier: with keyid:always, conf fails when the issuer
  // has no key id, and for the CA that issuer is the certificate itself.
  add_extension(cert.get(), signer, NID_authority_key_identifier, "keyid:always");
  check(X509_sign(cert.get(), issuer_key, EVP_sha256()) > 0, "X509_sign");
  return cert;
}

template <class Write>
std::string to_pem(Write write) {
  std::unique_ptr<BIO, decltype(&BIO_free)> bio(BIO_new(BIO_s_mem()), &BIO_free);
  check(bio && write(bio.get()) == 1, "PEM_write");
  char* data = nullptr;
  // The memory BIO's buffer has no terminating NUL and is freed with the BIO, so it is copied by
  // length.
  const long size = BIO_get_mem_data(bio.get(), &data);
  return std::string(data, static_cast<std::size_t>(size));
}

TestCertificates make_certificates(const std::filesystem::path& dir) {
  Key ca_key = new_key();
  Cert ca = new_cert(ca_key.get(), "Korvel test CA", 1, nullptr, ca_key.get());
  Key server_key = new_key();
  Cert server = new_cert(server_key.get(), "localhost", 2, ca.get(), ca_key.get());

  TestCertificates out;
  out.ca_cert_pem = to_pem([&](BIO* b) { return PEM_write_bio_X509(b, ca.get()); });
  out.server_cert_pem = to_pem([&](BIO* b) { return PEM_write_bio_X509(b, server.get()); });
  out.server_key_pem = to_pem([&](BIO* b) {
    // With no cipher, the key is written unencrypted.
    return PEM_write_bio_PrivateKey(b, server_key.get(), nullptr, nullptr, 0, nullptr, nullptr);
  });
  out.ca_file = dir / "test-ca.pem";
  write_file(out.ca_file, out.ca_cert_pem);
  return out;
}

// Tests point TMPDIR at directories of their own that go away with them, so
// the CA file lives in a directory of /tmp that lasts as long as the process.
class ProcessScratchDir {
 public:
  ProcessScratchDir() {
    std::string pattern = "/tmp/korvel-test-ca-XXXXXX";
    // mkdtemp replaces the XXXXXX in place, so it needs the string's writable buffer.
    if (::mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("test CA: mkdtemp failed");
    path_ = pattern;
  }
  ~ProcessScratchDir() {
    std::error_code ec;
    // The error_code overload keeps a failed removal from throwing during exit.
    std::filesystem::remove_all(path_, ec);
  }
  const std::filesystem::path& path() const { return path_; }

 private:
  std::filesystem::path path_;
};

}  // namespace

const TestCertificates& test_certificates() {
  static const ProcessScratchDir dir;
  // If creation throws, this static stays uninitialized and the next call tries again. Because dir
  // is constructed first, it is destroyed after this, at exit.
  static const TestCertificates certificates = make_certificates(dir.path());
  return certificates;
}

}  // namespace korvel::testing
