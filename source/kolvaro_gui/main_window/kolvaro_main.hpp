#pragma once
// The whole run of the program: set-up, command line, self-test, user data,
// main window, event loop and the ordered shutdown. main.cpp only sets the
// time zone and calls it; tests run whole starts in a child process with it.
#include <filesystem>

namespace sarnik {

// Runs the program on the calling thread, which becomes the user-interface
// thread. `program_file` is the running executable; its folder holds the
// installation. Returns the event loop's value (0) after the main window
// closed, 1 after --help or --version, and 1 after a message titled
// "Kolvaro kan ikke starte" when the data folder cannot be written, or its
// locks cannot be had (another running Kolvaro holds them, a lock file
// cannot be used); every other start-up failure, and every exception out of
// the event loop, ends the process on the fatal path with status 1 and does
// not return.
int kolvaro_main(int argc, char** argv, const std::filesystem::path& program_file);

}  // namespace sarnik
