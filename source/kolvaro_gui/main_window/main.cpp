// Kolvaro's entry point: Danish local time before anything reads the clock,
// then the whole run.
#include <cstdlib>
#include <ctime>

#include "kolvaro_engine/installation_files.hpp"
#include "kolvaro_gui/main_window/kolvaro_main.hpp"

int main(int argc, char** argv) {
  ::setenv("TZ", "Europe/Copenhagen", 1);
  ::tzset();
  return sarnik::kolvaro_main(argc, argv, sarnik::running_program_path(argc > 0 ? argv[0] : ""));
}
