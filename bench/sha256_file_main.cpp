// Prints the SHA-256 of a file the way the download job verifies it, so that
// the verification can be timed on its own.
#include <iostream>

#include "platform/sha256.hpp"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::cerr << "usage: korvel-bench-sha256 FILE\n";
    return 2;
  }
  const auto digest = korvel::platform::sha256_file_hex(argv[1]);
  if (!digest) {
    std::cerr << digest.error() << "\n";
    return 1;
  }
  std::cout << *digest << "  " << argv[1] << "\n";
  return 0;
}
