#pragma once
// Operating-system errors (errno) as text: in English for log lines, and in
// Danish for the user. The user never sees the C library's English text: every
// message that passes on a reason from the system takes it from here.
#include <exception>
#include <ostream>
#include <string>
#include <system_error>

namespace sarnik {

struct Windows_error {
  // Code 0 leaves the message empty. A code the system knows gives
  // "Windows error code <hex>H: <system text>", any other
  // "Windows error code <hex>H" (hexadecimal in lower case, no leading zeros).
  explicit Windows_error(int code);

  int code;
  std::string message;
};

// Writes the message (so it can be streamed into a log record).
std::ostream& operator<<(std::ostream& os, const Windows_error& error);

// The reason of a failed system call as a Danish sentence without a full stop,
// e.g. "Der er ikke mere plads på disken" for ENOSPC. Codes of the generic and
// the system category are known by their errno value; any other code gives
// "Ukendt systemfejl (<value>)".
std::string danish_reason(std::error_code code);

// `text`, a colon, a line end and the Danish reason: the form in which a
// message that names a file passes on why the system refused it (the file's
// path may be long, so the reason starts a line of its own). The English
// text of the code is logged at warning severity with `text`.
std::string with_danish_reason(const std::string& text, std::error_code code);

// What the user can do about a file (or, with `folder`, a folder) that the
// system would not let be read for `code`, as a Danish sentence: give
// oneself access, mend or remove a link, give it a shorter name, look at the
// drive (a disk error), or try again.
std::string danish_remedy(std::error_code code, bool folder);

// What the user is told about an exception: for a filesystem error the
// Danish reason with the paths it names ("Fejl ved \"<path1>\"" ...), for any
// other system error (boost::system::system_error too) its Danish reason;
// for running out of memory (std::bad_alloc) "Der er ikke nok hukommelse";
// for an error of the program's logic that carries the C++ library's English
// text ("vector::_M_range_check: ...", "stoi", "std::bad_cast") a Danish
// sentence of an internal error saying what kind it is. Every other
// exception's what() unchanged, as the program's own texts are Danish.
std::string user_error_text(const std::exception& e);

}  // namespace sarnik
