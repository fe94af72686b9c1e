/*
 * Passes the process arguments, minus the program name, to run_cli and returns its status.
 */
#include <iostream>
#include <string>
#include <vector>

#include "main/cli_driver.hpp"

int main(int argc, char** argv) {
  const std::vector<std::string> args(argv + 1, argv + argc);
  return korvel::run_cli(args, std::cout, std::cerr);
}
