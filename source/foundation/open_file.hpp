#pragma once
// Opening a file with the program the desktop associates with its type (a
// voucher in its viewer, an invoice PDF, the help file).
#include <filesystem>
#include <functional>

namespace sarnik {

// Told once that the file could not be shown: xdg-open could not be started
// or ended with a failure (no program for the file's type), or the
// replacing opener threw. It may be told on another thread, after
// os_open_file returned.
using Open_failure = std::function<void()>;

// Asks the desktop to open the file (xdg-open, started with an argument vector
// so no shell sees the name, in the file's folder). Returns at once and
// raises nothing: a failure to start it, or xdg-open ending with a failure
// later, is logged at error severity, starting with
// "os_open_file, ::ShellExecuteW failed: ", and told to `on_failure` when
// one is given.
void os_open_file(const std::filesystem::path& path, const Open_failure& on_failure = {});

// Replaces what os_open_file does, so tests can answer it; empty: the default
// above. A replacement that throws is a failure to show the file.
using File_opener = std::function<void(const std::filesystem::path&)>;
void set_file_opener(File_opener opener);
void default_os_open_file(const std::filesystem::path& path, const Open_failure& on_failure = {});

}  // namespace sarnik
