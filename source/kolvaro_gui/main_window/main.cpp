// Kolvaro's entry point. The main window is not built yet: for now the
// program sets up its process, runs the power-on self-test and says so.
#include <cstdlib>
#include <ctime>
#include <exception>
#include <iostream>
#include <string>

#include "foundation/logging.hpp"
#include "foundation/version.hpp"
#include "kolvaro_engine/installation_files.hpp"
#include "kolvaro_engine/temporary_directory.hpp"
#include "startup_check/power_on_self_test.hpp"

int main(int argc, char** argv) {
  // Danish local time before anything reads the clock.
  ::setenv("TZ", "Europe/Copenhagen", 1);
  ::tzset();
  using namespace sarnik;
  try {
    auto temporary_folder = create_temporary_directory(temporary_directory_prefix);
    // The program's own file, also when it was started through PATH: the
    // self-test finds the installation folder beside it.
    power_on_self_test(running_program_path(argc > 0 ? argv[0] : "").string());
  } catch (const std::exception& e) {
    logging::log_fatal() << e.what();
    std::cerr << e.what() << '\n';
    return 1;
  }
  std::cout << version_line() << "\nSelvtesten bestod. Hovedvinduet er endnu ikke bygget.\n";
  return 0;
}
