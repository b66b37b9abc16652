#pragma once
// The program's version and platform texts.
#include <string>

namespace sarnik {

// "1.0.22".
std::string version_number();
// "Linux 64bit".
std::string platform_name();
// "Kolvaro version 1.0.22, Linux 64bit".
std::string version_line();
// version_line, a line end, the rights notice and a line end: what --help and
// --version print.
std::string version_text();
// A copy of version_text for the command-line output.
std::string help_version_text();

}  // namespace sarnik
