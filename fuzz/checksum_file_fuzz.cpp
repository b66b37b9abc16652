// Arbitrary bytes as a data file and its checksum sidecar: the first byte
// tells where the data end and the sidecar begins. The checksum reader may
// refuse them, but never crashes, trips a sanitizer or reaches a contract
// check; it accepts exactly when the sidecar's first word is the data file's
// fingerprint, a missing sidecar only when it is told to, and a sidecar
// written for the data file always.
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <string>

#include "foundation/checksummed_file.hpp"
#include "foundation/file_system.hpp"
#include "foundation/unsynced_file_system.hpp"
#include "scratch_files.hpp"

namespace {

namespace fs = std::filesystem;

using sarnik::fuzzing::check;
using sarnik::fuzzing::write;

const fs::path& folder() {
  static const fs::path made = sarnik::fuzzing::made_scratch_folder("kolvaro-checksum-fuzz");
  return made;
}

// Whether the checked reader opens the file.
bool reader_opens(const fs::path& path, bool accept_missing) {
  try {
    sarnik::fingerprint_protected_ifile in(path, std::ios::binary, accept_missing);
    return in.is_open();
  } catch (const std::runtime_error&) {
    return false;
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string bytes(reinterpret_cast<const char*>(data), size);
  const std::size_t split = bytes.empty() ? 0 : 1 + static_cast<unsigned char>(bytes[0]) % bytes.size();
  const std::string content = bytes.substr(std::min<std::size_t>(1, bytes.size()), split > 0 ? split - 1 : 0);
  const std::string sidecar = bytes.substr(std::min(split, bytes.size()));
  const fs::path path = folder() / "data.csv";
  const fs::path sidecar_path = sarnik::fingerprint_path(path);
  write(path, content);
  write(sidecar_path, sidecar);

  std::istringstream words(sidecar);
  std::string first;
  words >> first;
  const bool matches = first == sarnik::compute_fingerprint(path);
  check(sarnik::validate_fingerprint(path, false) == matches);
  check(sarnik::validate_fingerprint(path, true) == matches);
  check(reader_opens(path, false) == matches);

  fs::remove(sidecar_path);
  check(!sarnik::validate_fingerprint(path, false));
  check(sarnik::validate_fingerprint(path, true));

  sarnik::Unsynced_file_system unsynced(sarnik::real_file_system());
  {
    sarnik::Scoped_file_system in_force(unsynced);
    sarnik::write_fingerprint(path);
  }
  check(sarnik::validate_fingerprint(path, false));
  check(reader_opens(path, false));
  return 0;
}
