#pragma once
// The record the book screens' constructors and actions begin with, at trace
// severity (seen with --trace or --debug): the qualified function name,
// ", file ", the source file, ", line ", the line, a blank and the caller's
// text.
#include <source_location>
#include <string_view>

#include "foundation/logging.hpp"

namespace sarnik {

inline void entry_trace(std::string_view function, std::string_view text = {},
                        std::source_location where = std::source_location::current()) {
  logging::log_trace() << "sarnik::" << function << ", file " << where.file_name() << ", line "
                       << static_cast<long long>(where.line()) << ' ' << text;
}

}  // namespace sarnik
