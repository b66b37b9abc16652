#pragma once
// The voucher files attached to daybook lines that are not yet posted. The
// files lie in a voucher folder under proxy names (a random UUID and the
// kind's extension); the list file, with its ".checksum" sidecar, ties each
// to a key (voucher or invoice number, possibly invalid), a sequence number
// within the key and the user's normalised file name. A book keeps
// kladdebilag.csv and the folder kladdebilag; the invoice dialogues keep
// temporary lists of their own.
//
// Every change writes the list file at once. The list file is written before
// the list in memory changes, and a proxy file is copied in before it is
// listed and deleted only after it is no longer listed, so after any failure
// the list on disk names only files that exist; a file left unlisted is
// removed, with a report, the next time the list is loaded.
#include <cstdint>
#include <filesystem>
#include <ostream>
#include <set>
#include <string>
#include <vector>

#include "kolvaro_engine/transaction_or_invoice_number.hpp"

namespace sarnik {

struct Daybook_voucher_record {
  Transaction_or_invoice_number transaction_number;  // may be invalid
  std::int32_t sequence_number = 0;                  // 1, 2, 3 ... within the key
  std::filesystem::path original_filename;           // normalised, file name only
  std::string proxy_filename;                        // the file's name in the voucher folder

  friend bool operator==(const Daybook_voucher_record&, const Daybook_voucher_record&) = default;
};

// Records ordered by key, then original file name, then sequence number;
// records equal in these three are one record. A key alone finds the range
// of its records.
struct Daybook_voucher_record_less {
  using is_transparent = void;
  bool operator()(const Daybook_voucher_record& a, const Daybook_voucher_record& b) const;
  bool operator()(const Daybook_voucher_record& a, const Transaction_or_invoice_number& key) const;
  bool operator()(const Transaction_or_invoice_number& key, const Daybook_voucher_record& b) const;
};

// The log form: (dvr <key>, <sequence>, "<original>", "<proxy>").
std::ostream& operator<<(std::ostream& os, const Daybook_voucher_record& record);

class Daybook_vouchers {
 public:
  using Record_set = std::set<Daybook_voucher_record, Daybook_voucher_record_less>;

  struct Add_result {
    bool truncated = false;  // the name was shortened
    std::string name;        // the stem of the stored original file name
  };

  // An empty list without paths; folder_valid() is false.
  Daybook_vouchers() = default;

  // The list of `list_file` and `voucher_folder`. Below file version 3 it is
  // empty and nothing is read. Otherwise the list is read through its sidecar
  // and checked against the folder: a listed file that is missing fails the
  // load ("Fejl i kladdebilagsliste linje <n>: Fil \"<proxy>\" hørende til
  // bilag <key> mangler"), unless the key is invalid, when the line is
  // dropped with a non-fatal internal-error report; a file in the folder that
  // no line names is reported and deleted. Every error of one line reads
  // "Fejl i kladdebilagsliste linje <n>: <cause>"; among the causes:
  // "sekvensen \"<text>\" er ikke et tal", "... er for stor" ("for lille"
  // below, beyond 32 bits), "oprindeligt filnavn mangler", "lagringsfilnavn
  // mangler", "Ugyldigt oprindeligt filnavn \"<name>\"" and "Ugyldigt
  // lagringsfilnavn \"<name>\"" (a name that would leave its folder),
  // "lagringsfilnavn \"<name>\" er brugt af flere bilag".
  // Also throws the sidecar's and the CSV reader's errors, "Læsefejl,
  // kladdebilagsliste, fil \"<path>\"", the filesystem error "remove", and
  // for a folder that is missing or cannot be listed "Kladdebilagsmappen
  // \"<folder>\" mangler" or "... kunne ikke læses:\n<reason>\n<what to
  // do>" (book_folder_entry_names). Without `remove_orphans` a file no line
  // names is only logged, and nothing is written: for a check of a folder
  // that is being copied as it lies.
  static Daybook_vouchers load(const std::filesystem::path& list_file, const std::filesystem::path& voucher_folder,
                               int file_version, bool remove_orphans = true);

  bool folder_valid() const { return !voucher_folder_.empty(); }
  bool empty() const { return voucher_list_.empty(); }
  const Record_set& voucher_list() const { return voucher_list_; }
  const std::filesystem::path& list_file() const { return list_file_; }
  const std::filesystem::path& voucher_folder() const { return voucher_folder_; }

  // Attaches a copy of the file at `path` under `key` (which may be invalid),
  // with the next sequence number of the key and the normalised name.
  // Precondition: folder_valid(). Throws the normalising errors (a file of a
  // refused kind), the copy's filesystem error "copy_file" and save()'s
  // errors; on any failure the list is as it was.
  Add_result add(const Transaction_or_invoice_number& key, const std::filesystem::path& path);
  // Attaches copies of every file of `other` under the same proxy names, each
  // with the next sequence number of its key here. Returns {false, ""}.
  // Preconditions: folder_valid(), the two folders differ. Throws as above;
  // on failure the list is as it was and no copy is left behind.
  Add_result add(const Daybook_vouchers& other);

  // Drops the record, saves, then deletes its proxy file. A proxy file that
  // is already gone is logged and counts as deleted. Precondition:
  // folder_valid(); the record is in the list. Throws save()'s errors (the
  // list is then unchanged) and the filesystem error "remove" (the record is
  // then gone and the file is a stray file).
  void remove(const Daybook_voucher_record& record);
  // The same for several records, with one save.
  void remove(const std::vector<Daybook_voucher_record>& records);
  // Drops the record and deletes its proxy file without saving.
  // Precondition: folder_valid(); the record is in the list. Throws the
  // filesystem error "remove".
  void remove_no_save(const Daybook_voucher_record& record);
  // Drops every record, saves, then deletes every proxy file. Throws as
  // remove() does; a failed deletion does not stop the others.
  void clear();

  // Moves the record to `key` with the next sequence number there; the file
  // stays as it is. Returns the new record. Precondition: folder_valid(); the
  // record is in the list. Throws save()'s errors; the list is then
  // unchanged.
  Daybook_voucher_record change_transaction_number(const Daybook_voucher_record& record,
                                                   const Transaction_or_invoice_number& key);
  // Gives the record a new original file name: the file-name part of
  // `new_name`, sanitised, cut to max_undecorated_voucher_filename_bytes()
  // bytes, with the record's old extension in place of its own. Returns the
  // new record. Precondition and failures as change_transaction_number.
  Daybook_voucher_record change_original_filename(const Daybook_voucher_record& record,
                                                  const std::filesystem::path& new_name);

  // The number of records of `key`, and the highest sequence number among
  // them (0 when there are none).
  std::int32_t count(const Transaction_or_invoice_number& key) const;
  std::int32_t last_sequence_number(const Transaction_or_invoice_number& key) const;

  // Copies the record's proxy file to `destination` (a full path), refusing
  // an existing destination. `sync_folder` as for copy_file_safely.
  // Precondition: folder_valid(). Throws the filesystem error "copy_file".
  void copy(const Daybook_voucher_record& record, const std::filesystem::path& destination,
            bool sync_folder = true) const;
  // Copies every file into `destination_folder` under its original file name,
  // made free with filename_no_clobber. Precondition: folder_valid(). Throws
  // the filesystem errors "exists" and "copy_file"; files copied before the
  // failure stay.
  void copy_all_noclobber(const std::filesystem::path& destination_folder) const;

  // Writes the list file (header and one line per record) with its sidecar,
  // the safe way, creating the voucher folder when it is missing. Throws
  // "Kladdebilagsmappen \"<folder>\" kunne ikke oprettes: <cause>",
  // "kladdebilagsfil \"<path>\" kunne ikke oprettes" and "Skrivefejl ved
  // opdatering af kladdebilagsliste"; the old file and sidecar then stay.
  void save() const;

 private:
  Daybook_vouchers(std::filesystem::path list_file, std::filesystem::path voucher_folder);
  void write_list(const Record_set& list) const;
  // The record of the list equal to `record` field for field, or end().
  Record_set::const_iterator find_exact(const Daybook_voucher_record& record) const;
  std::int32_t last_sequence_number_in(const Record_set& list, const Transaction_or_invoice_number& key) const;
  // Deletes a proxy file that is no longer listed.
  void delete_proxy(const std::string& proxy_filename) const;

  std::filesystem::path list_file_;
  std::filesystem::path voucher_folder_;
  Record_set voucher_list_;
};

}  // namespace sarnik
