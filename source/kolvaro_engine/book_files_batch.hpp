#pragma once
// The new files of one book operation, each written whole (with its sidecar)
// under a temporary name; replace() puts them all in place as one step.
// Destroying a batch that was not replaced removes its temporaries and leaves
// the book folder as it was.
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include "foundation/checksummed_file.hpp"
#include "kolvaro_engine/book.hpp"

namespace sarnik {

class Book_files_batch {
 public:
  Book_files_batch() = default;
  Book_files_batch(const Book_files_batch&) = delete;
  Book_files_batch& operator=(const Book_files_batch&) = delete;
  ~Book_files_batch();

  // Each writes one register's file of `folder` to its temporary. Throws
  // "Fejl ved skrivning af <noun> til filen \"<path>\": <reason>" (logged).
  void add(const std::filesystem::path& folder, const Layout& chart);              // kontoplan.csv
  void add(const std::filesystem::path& folder, const Vat_codes& codes);           // momskoder.csv
  void add_daybook(const std::filesystem::path& path, const std::vector<Daybook_entry>& lines);
  // posteringer.csv; a journal whose total is not zero takes the fatal path.
  // The two big files give back what they will hold once put in place (see
  // stage_grown).
  Placed_bytes add(const std::filesystem::path& folder, const Journal& journal);
  Placed_bytes add(const std::filesystem::path& folder, const Journaled_daybook_entries& entries);
  void add(const std::filesystem::path& folder, const std::vector<Product>& products);       // varer.csv
  void add(const std::filesystem::path& folder, const Invoices& invoices);                   // fakturaer.csv
  void add(const std::filesystem::path& folder, const Customers& customers);                 // kunder.csv
  void add(const std::filesystem::path& folder, const std::map<std::string, std::string>& company);  // firma.csv
  // stamdata.csv and slægtslinje.csv of a new saved state: stamps `metadata`
  // (file version 4, the program version, a new "uuid2", the time) and
  // appends the row to `lineage`; the caller puts both in place after replace().
  void add_state(const std::filesystem::path& folder, Metadata& metadata, Lineage& lineage,
                 const std::string& program_version);
  // A file written by the caller's function.
  void stage(const std::filesystem::path& path, std::string_view noun,
             const std::function<void(std::ostream&)>& write);
  // A file that has only grown since `known` was learnt of it: while the
  // file at `path` is still that one, its bytes are carried over and
  // `write_tail` writes what follows them; otherwise (or without `known`)
  // `write_whole` writes it all. Logs "\"<path>\" grown" or "\"<path>\"
  // written whole" at debug severity. Throws as stage. Returns the bytes the
  // file holds once replace() has put it in place
  // (fingerprint_protected_ofile::written), for the next growth.
  Placed_bytes stage_grown(const std::filesystem::path& path, std::string_view noun, const Fingerprinted_bytes* known,
                           const std::function<void(std::ostream&)>& write_tail,
                           const std::function<void(std::ostream&)>& write_whole);

  // Moves the files staged in `other` (perhaps on another thread) to the end
  // of this batch; `other` is left empty.
  void take(Book_files_batch& other);

  // Puts every staged file in place, in the order added; all or nothing.
  // Throws the safe writer's error.
  void replace();

 private:
  struct Staged {
    std::unique_ptr<fingerprint_protected_ofile> file;
    std::shared_ptr<std::optional<Fingerprinted_bytes>> placed;  // for a file carried on
  };
  // Writes the file; with `carried` it keeps what it wrote, given back
  // filled in by replace(). A write that failed on the way names the cause
  // kept by the writer, not only that the stream went bad.
  Placed_bytes stage_file(const std::filesystem::path& path, std::string_view noun, bool carried,
                          const std::function<void(fingerprint_protected_ofile&)>& write);

  std::vector<Staged> files;
};

// A path as UTF-8 text.
std::string path_text(const std::filesystem::path& path);

}  // namespace sarnik
