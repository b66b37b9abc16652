#pragma once
// The voucher files of a book's posted journal. They lie in the book folder's
// sub-folder bilag under decorated names ("bilag 0012-1 faktura.pdf": the
// voucher or invoice number, a sequence number within it and the original
// file name); bilag.csv beside the folder lists them with a fingerprint of
// each. Posting moves the daybook's voucher files in; afterwards a journal
// voucher file is only renamed, listed, copied out or shown, never removed.
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "foundation/logging.hpp"
#include "kolvaro_engine/daybook_vouchers.hpp"
#include "kolvaro_engine/transaction_or_invoice_number.hpp"

namespace sarnik {

struct Voucher_record {
  Transaction_or_invoice_number transaction_number;
  std::string filename;  // the decorated name inside the voucher folder
  std::string check;     // the file's fingerprint (compute_fingerprint); may be empty
};

// By key, then by file name byte for byte; check plays no part.
struct Voucher_record_less {
  bool operator()(const Voucher_record& a, const Voucher_record& b) const;
};

// One comment that a voucher-file operation leaves in the book's journal.
struct Journal_comment {
  Transaction_or_invoice_number key;  // valid
  std::string text;
};

// How the voucher lists reach the book's journal. The book passes a callable
// that adds every comment, in the given order, each under its key (as its
// add_journal_comment would), and then saves posteringer.csv and the metadata
// and appends one lineage row per comment, writing each file once. It is
// called once per operation with all comments of that operation, never with
// an empty list. When it throws, the book's journal, metadata and lineage
// must be as they were.
using Journal_comment_adder = std::function<void(const std::vector<Journal_comment>&)>;

class Vouchers {
 public:
  using Record_set = std::set<Voucher_record, Voucher_record_less>;

  // An empty list without paths; folder_valid() is false.
  Vouchers() = default;

  // The list of `list_file` and `voucher_folder`. Below layout version 3 it
  // is empty and nothing is read. Otherwise bilag.csv is read through its
  // sidecar and every listed file is checked against the folder and its
  // fingerprint; an empty fingerprint is filled in from the file. Files that
  // no line names are ignored. A line's error reads "Fejl i bilagsliste linje
  // <n>: " and one of "Ugyldigt bilagsnummer\"<text>\".", "filnavn mangler",
  // "Ugyldigt filnavn \"<name>\"." (not a decorated name, or one that would
  // leave its folder), "Fil \"<name>\" hørende til bilag <key> mangler.",
  // "Konsistenscheck fejlede for filen \"<name>\" hørende til bilag <key>".
  // Also throws the sidecar's and the CSV reader's errors, "Læsefejl,
  // bilagsliste, fil \"<path>\"", and for a folder that is missing or
  // cannot be listed "Bilagsmappen \"<folder>\" mangler" or "... kunne ikke
  // læses:\n<reason>\n<what to do>" (book_folder_entry_names).
  static Vouchers load(const std::filesystem::path& list_file, const std::filesystem::path& voucher_folder,
                       int layout_version);

  bool folder_valid() const { return !voucher_folder_.empty(); }
  const Record_set& voucher_list() const { return voucher_list_; }
  const std::filesystem::path& list_file() const { return list_file_; }
  const std::filesystem::path& voucher_folder() const { return voucher_folder_; }
  const std::map<Transaction_or_invoice_number, std::int32_t>& file_counts() const { return file_counts_; }

  // Moves every file of `daybook` whose key is valid into the voucher folder,
  // in the daybook's order, each under next_voucher_file_name (its original
  // name as stored_voucher_file_name gives it): copies it,
  // lists it with its fingerprint, writes bilag.csv, adds the comment
  // "Bilagsfil '<name>'" under its key through `add_comments`, and drops it
  // from the daybook; `moved` is cleared first and then receives each moved
  // record. Files with an invalid key stay in the daybook. The files are
  // handled as one batch: bilag.csv, the journal and kladdebilag.csv are each
  // written once. Precondition: folder_valid().
  // A file that cannot be moved (its name too long, "Filnavnet \"<name>\" er
  // for langt\nbrug venligst et kortere navn", or its copy failing) ends the
  // walk with "Fejl under kopiering af \"<name>\":\n<cause>" (<name> as
  // attached, in utf_convert::visible_form); the files before
  // it are still moved, commented and dropped, it and the later ones stay in
  // the daybook. A failure to write bilag.csv moves nothing (the copies are
  // removed again). A failure of `add_comments` leaves the files moved and
  // dropped from the daybook, without their comments, and is thrown after
  // the daybook is written.
  void commit(Daybook_vouchers& daybook, std::set<Daybook_voucher_record, Daybook_voucher_record_less>& moved,
              const Journal_comment_adder& add_comments);
  // The same, with the keys of the moved records in `moved_keys`.
  void commit(Daybook_vouchers& daybook, std::set<Transaction_or_invoice_number>& moved_keys,
              const Journal_comment_adder& add_comments);

  // Writes bilag.csv (header and one line per record, each ended by CR LF)
  // with its sidecar, the safe way, creating the voucher folder when it is
  // missing. Throws "Bilagsfolder \"<folder>\" kunne ikke oprettes: <cause>"
  // and "Skrivefejl ved opdatering af bilagsliste"; the old file and sidecar
  // then stay.
  void save() const;

  // Whether the record's file in the voucher folder still has the
  // fingerprint the list holds for it (true for an empty one); false also
  // when it cannot be read (logged). Precondition: folder_valid().
  bool file_is_intact(const Voucher_record& record) const;

  // Copies the record's file to `destination` (a full path); `options` either
  // refuses an existing destination (none) or replaces it
  // (overwrite_existing). Precondition: folder_valid(). Throws the filesystem
  // error "copy_file".
  void copy(const Voucher_record& record, const std::filesystem::path& destination,
            std::filesystem::copy_options options) const;

  // Adds one to the key's file count.
  void increment_file_count(const Transaction_or_invoice_number& key);
  // The number of files recorded for the key; 0 when it has none.
  std::int32_t last_sequence_number(const Transaction_or_invoice_number& key) const;
  // The decorated name the record would get if it were committed now: its
  // key, last_sequence_number of the key plus one, its original name as
  // stored_voucher_file_name gives it.
  std::string next_voucher_file_name(const Daybook_voucher_record& record) const;

 private:
  friend void rename_voucher(Vouchers& vouchers, const Journal_comment_adder& add_comments,
                             const Voucher_record& record, const std::string& new_name);
  Vouchers(std::filesystem::path list_file, std::filesystem::path voucher_folder);
  void write_list(const Record_set& list) const;

  std::filesystem::path list_file_;
  std::filesystem::path voucher_folder_;
  Record_set voucher_list_;
  std::map<Transaction_or_invoice_number, std::int32_t> file_counts_;
};

// "bilag " + the key's text zero-filled on the left to 4 characters + "-" +
// the sequence number + " " + the file-name part of `original`.
std::string decorated_voucher_file_name(const Transaction_or_invoice_number& key, unsigned sequence_number,
                                        const std::filesystem::path& original);

// Whether `original` would be too long for the voucher folder once decorated
// with the largest voucher and sequence numbers: true for file names of 72
// bytes and more.
bool filename_too_long(const std::filesystem::path& original);

// Whether a stored name has the decorated form that renaming and showing rely
// on: "bilag ", a number field, "-", a sequence number above 0, " ", and an
// original name with a dot; at least 13 bytes; no '/'.
bool is_decorated_voucher_file_name(std::string_view name);

// Gives the record's file a new original name: `new_name` sanitised like any
// attached file's name, with the stored extension in place of its own. The
// file is renamed in the folder (never over another file), the list is
// written, and the comment "Omdøbt bilagsfil '<old>'->'<new>'" is added
// under the key through `add_comments`. Nothing happens when the decorated
// name stays the same. The caller saves nothing more: `add_comments` saves
// the journal, the metadata and the lineage.
// Preconditions: the record is in the list, its key is valid, its name is
// decorated. Throws "Filnavnet må ikke være tomt", "Filnavnet \"<new name>\"
// er for langt\nbrug venligst et kortere navn" (a new name above 66 bytes),
// the filesystem error "rename" (nothing changed), write_list's errors (the
// file gets its old name back) and the errors of `add_comments` (the file
// keeps its new name and the list is written).
void rename_voucher(Vouchers& vouchers, const Journal_comment_adder& add_comments, const Voucher_record& record,
                    const std::string& new_name);

// The record's original name without its extension, for renaming.
// Precondition: the name is decorated.
std::string nondecorated_voucher_file_name(const Voucher_record& record);

// Writes the key's text into the log record when it is enabled.
logging::Log_object log_transaction_key(logging::Log_object record, const Transaction_or_invoice_number& key);

}  // namespace sarnik
