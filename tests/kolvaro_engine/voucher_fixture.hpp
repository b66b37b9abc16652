#pragma once
// Small voucher files of each kind, and helpers shared by the voucher tests.
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "foundation/file_system.hpp"
#include "foundation/internal_error.hpp"
#include "foundation/unsynced_file_system.hpp"
#include "support/temp_folder.hpp"

namespace sarnik::testing {

// Content that each kind is recognised by, with a little body so that files
// differ.
inline std::string pdf_bytes(const std::string& body = "voucher file content") { return "%PDF-1.4\n" + body + "\n%%EOF\n"; }
inline std::string jpeg_bytes(const std::string& body = "voucher file content") { return "\xFF\xD8\xFF\xE0" + body; }
inline std::string png_bytes(const std::string& body = "voucher file content") {
  return std::string("\x89PNG\r\n\x1A\n", 8) + body;
}
inline std::string tiff_bytes(const std::string& body = "voucher file content") { return std::string("II*\0", 4) + body; }
inline std::string webp_bytes(const std::string& body = "voucher file content") { return std::string("RIFF\x10\0\0\0WEBPVP8 ", 16) + body; }

// The path of a new file `name` in `folder` with `bytes` in it.
inline std::filesystem::path make_file(const std::filesystem::path& folder, const std::string& name,
                                       const std::string& bytes) {
  const auto path = folder / name;
  write_bytes(path, bytes);
  return path;
}

inline std::string error_of(const std::function<void()>& action) {
  try {
    action();
  } catch (const std::exception& e) {
    return e.what();
  }
  return "(no error)";
}

// Collects the non-fatal internal-error reports made while it lives.
class Captured_internal_errors {
 public:
  Captured_internal_errors() {
    set_internal_error_handler([this](std::string_view text) { texts.emplace_back(text); });
  }
  ~Captured_internal_errors() { set_internal_error_handler({}); }
  Captured_internal_errors(const Captured_internal_errors&) = delete;
  Captured_internal_errors& operator=(const Captured_internal_errors&) = delete;

  std::vector<std::string> texts;
};

// The real file layer without its syncs: the voucher tests write many small
// files, and durability cannot be seen from inside a test anyway. Failures
// are still injected on top of it (Fault_injecting_file_system's base).
struct No_sync_file_system {
  static File_system& instance() {
    static Unsynced_file_system layer(real_file_system());
    return layer;
  }
};

// Puts No_sync_file_system in force while it lives.
struct Unsynced_files {
  Scoped_file_system scope{No_sync_file_system::instance()};
};

}  // namespace sarnik::testing
