// Arbitrary bytes as a book's two voucher lists, kladdebilag.csv and
// bilag.csv, each with a valid sidecar, beside folders holding a few files.
// Loading may refuse the bytes with an error, but never crash, trip a
// sanitizer or reach a contract check; and what it accepts can be shown,
// renamed and copied out without any file appearing outside its folder.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include <unistd.h>

#include "foundation/checksummed_file.hpp"
#include "foundation/file_system.hpp"
#include "foundation/internal_error.hpp"
#include "foundation/unsynced_file_system.hpp"
#include "kolvaro_engine/daybook_vouchers.hpp"
#include "kolvaro_engine/vouchers.hpp"

namespace {

namespace fs = std::filesystem;
using namespace sarnik;

void check(bool condition) {
  if (!condition) std::abort();
}

void write(const fs::path& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << bytes;
  check(static_cast<bool>(out.flush()));
}

// A scratch folder for the whole run, removed at its end.
struct Scratch {
  fs::path path;
  Scratch() {
    // Memory-backed when the machine has it: a run makes and removes many files.
    const fs::path base = ::access("/dev/shm", W_OK) == 0 ? fs::path("/dev/shm") : fs::temp_directory_path();
    std::string pattern = (base / "kolvaro-fuzz-XXXXXX").string();
    check(::mkdtemp(pattern.data()) != nullptr);
    path = pattern;
  }
  ~Scratch() {
    std::error_code ignored;
    fs::remove_all(path, ignored);
  }
};

const fs::path& root() {
  static const Scratch scratch;
  return scratch.path;
}

// A book folder inside `root` with its voucher folders and a few files in
// them, and an empty folder to copy out to.
fs::path fresh_book() {
  const fs::path book = root() / "book";
  fs::remove_all(book);
  fs::create_directories(book / "kladdebilag");
  fs::create_directories(book / "bilag");
  fs::create_directories(book / "ud");
  for (const char* name : {"p1.pdf", "p2.jpg", "a b.pdf"}) write(book / "kladdebilag" / name, "%PDF-1.4 fuzz");
  for (const char* name : {"bilag 0001-1 a.pdf", "bilag 00F2-3 b c.pdf", "x.pdf"})
    write(book / "bilag" / name, "%PDF-1.4 fuzz");
  return book;
}

std::size_t entries_in(const fs::path& folder) {
  std::size_t n = 0;
  for (auto it = fs::recursive_directory_iterator(folder); it != fs::recursive_directory_iterator(); ++it) ++n;
  return n;
}

void daybook_list(const std::string& bytes) {
  const fs::path book = fresh_book();
  write(book / "kladdebilag.csv", bytes);
  write_fingerprint(book / "kladdebilag.csv");
  Daybook_vouchers list;
  try {
    list = Daybook_vouchers::load(book / "kladdebilag.csv", book / "kladdebilag", 4);
  } catch (const std::exception&) {
    return;
  }
  const std::size_t outside = entries_in(root());
  list.copy_all_noclobber(book / "ud");
  // Every copy went into the folder named, nowhere else.
  std::size_t copied = 0;
  for (const auto& entry : fs::directory_iterator(book / "ud")) copied += entry.is_regular_file() ? 1 : 0;
  check(copied == list.voucher_list().size());
  check(entries_in(root()) == outside + copied);
  if (!list.empty()) {
    const auto renamed = list.change_original_filename(*list.voucher_list().begin(), "../omdøbt:navn");
    check(renamed.original_filename.filename() == renamed.original_filename);
  }
}

void journal_list(const std::string& bytes) {
  const fs::path book = fresh_book();
  write(book / "bilag.csv", bytes);
  write_fingerprint(book / "bilag.csv");
  Vouchers list;
  try {
    list = Vouchers::load(book / "bilag.csv", book / "bilag", 4);
  } catch (const std::exception&) {
    return;
  }
  for (const Voucher_record& record : list.voucher_list()) nondecorated_voucher_file_name(record);
  if (list.voucher_list().empty()) return;
  const std::size_t before = entries_in(root());
  int comments = 0;
  try {
    rename_voucher(list, [&](const std::vector<Journal_comment>& c) { comments += static_cast<int>(c.size()); },
                   *list.voucher_list().begin(), "../ny/navn");
  } catch (const std::exception&) {
    // A name already taken by another file is refused.
  }
  check(comments <= 1);
  check(entries_in(root()) == before);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  // Without syncs, which would dominate the time of a run and cannot matter here.
  static Unsynced_file_system unsynced(real_file_system());
  static const Scoped_file_system layer(unsynced);
  static const bool quiet = [] {
    set_internal_error_handler([](std::string_view) {});
    return true;
  }();
  (void)quiet;
  const std::string bytes(reinterpret_cast<const char*>(data), size);
  daybook_list(bytes);
  journal_list(bytes);
  return 0;
}
