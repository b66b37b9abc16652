#pragma once
// Opening a file with the program the desktop associates with its type (a
// voucher in its viewer, an invoice PDF, the help file).
#include <filesystem>
#include <functional>

namespace sarnik {

// Asks the desktop to open the file (xdg-open, started with an argument vector
// so no shell sees the name, in the file's folder). Returns at once, raises
// nothing and tells the caller nothing: a failure to start it, or xdg-open
// ending with a failure later, is only logged at error severity, starting with
// "os_open_file, ::ShellExecuteW failed: ".
void os_open_file(const std::filesystem::path& path);

// Replaces what os_open_file does, so tests can answer it; empty: the default
// above.
using File_opener = std::function<void(const std::filesystem::path&)>;
void set_file_opener(File_opener opener);
void default_os_open_file(const std::filesystem::path& path);

}  // namespace sarnik
