#pragma once
// Environment variables as UTF-8 text.
#include <string>
#include <string_view>

namespace sarnik {

// The value of an environment variable; empty text when it is not set or the
// name cannot be one (empty, or holding '=' or a NUL byte). Invalid UTF-8 in
// the value is repaired to U+FFFD.
std::string get_environment_variable(std::string_view name);

// Who is working, for posting stamps: "USERNAME", else "USER", else the login
// name of the process's user; empty text when none is known.
std::string user_name();
// Which machine: "COMPUTERNAME", else the host name; empty text when neither
// is known.
std::string computer_name();

}  // namespace sarnik
