#pragma once

#include <filesystem>
#include <string>

namespace korvel::testing {

// A throwaway certificate authority and a server certificate it issued for
// IP 127.0.0.1 and DNS localhost, all PEM.
struct TestCertificates {
  std::string ca_cert_pem;
  std::string server_cert_pem;
  std::string server_key_pem;
  std::filesystem::path ca_file;  // ca_cert_pem, in a directory of /tmp removed at exit
};

// The certificates of this test process, made on first use (thread-safe) and
// kept until the process ends. Throws std::runtime_error if OpenSSL fails.
const TestCertificates& test_certificates();

}  // namespace korvel::testing
