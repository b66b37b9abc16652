#pragma once
// A book's master data (stamdata.csv): named values such as the book's name,
// financial year, states, times and its three identities. Keys this program
// does not know stay in the map and are written back unchanged.
#include <filesystem>
#include <istream>
#include <map>
#include <ostream>
#include <string>
#include <string_view>

#include "foundation/logging.hpp"
#include "foundation/simple_date.hpp"
#include "foundation/simple_date_time.hpp"
#include "kolvaro_engine/bounded_int.hpp"
#include "kolvaro_engine/invoice_number.hpp"

namespace sarnik {

inline constexpr std::string_view book_name_label = "Regnskabsnavn";
inline constexpr std::string_view first_day_label = "Startdato";
inline constexpr std::string_view last_day_label = "Slutdato";
inline constexpr std::string_view created_label = "Oprettet";
inline constexpr std::string_view last_update_label = "Senest opdateret";
inline constexpr std::string_view file_version_label = "Filversion";
inline constexpr std::string_view program_version_label = "Kolvaro-version";
inline constexpr std::string_view closed_label = "Afsluttet";
inline constexpr std::string_view read_only_label = "Skrivebeskyttet";
inline constexpr std::string_view debtor_accounting_label = "Debitorregnskab i brug";
inline constexpr std::string_view next_invoice_number_label = "Næste fakturanummer";
inline constexpr std::string_view uuid1_label = "uuid1";
inline constexpr std::string_view uuid2_label = "uuid2";
inline constexpr std::string_view uuid3_label = "uuid3";
inline constexpr std::string_view remote_copied_label = "Fjernkopieret";
inline constexpr std::string_view remote_file_name_label = "filnavn";
inline constexpr std::string_view remote_user_label = "bruger";
inline constexpr std::string_view remote_copy_version_label = "fjernkopiversion";
inline constexpr std::string_view last_backup_label = "Senest sikkerhedskopieret";
inline constexpr std::string_view generation_label = "generation";
inline constexpr std::string_view remote_generation_label = "fjernkopi generation";

// The file version this program writes.
inline constexpr int current_file_version = 4;

class Metadata {
 public:
  // No values at all (what a failed or absent read leaves the caller).
  Metadata() = default;

  // The master data of a new book: the eleven creation keys, "uuid1" a new
  // random UUID and "uuid2" the same, "Oprettet" and "Senest opdateret" the
  // birth time. Preconditions: a name, a valid birth time and valid dates.
  Metadata(const std::string& book_name, const Simple_date_time& birth, const Simple_date& date_from,
           const Simple_date& date_to, const std::string& program_version, bool closed,
           bool read_only, bool debtor_accounting, Invoice_number next_invoice_number);

  // stamdata.csv read through its checksum sidecar (a missing sidecar is a
  // failure). Every failure is logged and raised as
  // "Fejl ved læsning af metadata fil \"<path>\": <reason>".
  static Metadata read(const std::filesystem::path& path);

  // Completes a missing "uuid1" (the MD5 of the book name) and "Oprettet"
  // (from "Senest opdateret"); with a valid update time stamps
  // "Senest opdateret" and gives "uuid2" a new random UUID; then writes the
  // map as a key/value file. Throws "Skrivefejl" when the stream failed.
  void save(std::ostream& out, const Simple_date_time& update_time = {});

  // The value of a key, empty text when absent.
  std::string value(std::string_view key) const;
  // Sets a key's value.
  void set(std::string_view key, std::string value);

  // "Filversion" as a number; 1 when absent, empty or not a number.
  int file_version() const;
  // "Senest opdateret" as a date-time; std::runtime_error
  // "metadata: 'Senest opdateret': <reason>" when it does not read.
  Simple_date_time last_update() const;
  // "Oprettet" as a date-time (std::runtime_error
  // "Metadata 'Oprettet': <reason>"), or last_update() when it is empty.
  Simple_date_time created() const;
  // "uuid1", or the MD5 of the book name when it is empty; std::runtime_error
  // "metadata: Regnskabsnavn mangler" when both are.
  std::string uuid1() const;
  // "uuid2", or uuid1() when it is empty.
  std::string uuid2() const;

  // Sets "Fjernkopieret" to the current local time.
  void set_remote_copied();
  void remote_copied() { set_remote_copied(); }

  // The whole map to the log at debug severity, when debug logging is on.
  void log() const;
  // The whole map to the log at the given severity.
  void dump(logging::severity_level severity) const;

  friend bool operator==(const Metadata&, const Metadata&) = default;

  std::map<std::string, std::string> metadata_map;
};

// The common reading step: the key/value file into a Metadata. Throws
// "metadata: intet regnskabsnavn" without a book name and
// "metadata: intet anvendeligt tidsstempel" without either time;
// "Læsefejl" when the stream went bad.
Metadata metadata_from_stream(std::istream& in);

// A stamdata.csv read from a plain file, no sidecar consulted. Throws
// "Kunne ikke åbne filen med stamdata for regnskabet:\n<why>" when it cannot
// be opened, <why> the file layer's text naming the path ("Filen \"<path>\"
// findes ikke", open_regular_file), and open_regular_file's Open_error for
// something that is no regular file.
Metadata read_metadata_file(const std::filesystem::path& path);

// Writes stamdata.csv and its sidecar the safe way through Metadata::save and
// returns the saved master data, which the caller puts in place of its own.
// Every failure is logged and raised as
// "Fejl ved skrivning af metadata til filen \"<path>\": <reason>"; the file
// on disk and the caller's master data are then unchanged.
Metadata write_metadata_file(const Metadata& metadata, const std::filesystem::path& path,
                             const Simple_date_time& update_time = {});

// A date-time from a metadata value; a trailing "Z" marks UTC, converted to
// local time. Throws std::runtime_error "intet tidsstempel",
// "'<text>' ikke valid tid" or "'<text>' kunne ikke konverteres til lokal tid".
Simple_date_time metadata_time_from_text(std::string_view text);

// Whether the book was backed up at or after its last update (a backup in
// the same second counts as after it): both times present and readable, the
// backup not earlier. False otherwise; never throws.
bool backed_up_since_last_update(const Metadata& metadata);

// The value of a key, empty text when absent.
std::string get_metadata_value(const Metadata& metadata, std::string_view key);
// "Senest sikkerhedskopieret", empty text when absent.
std::string get_last_backup_timestamp(const Metadata& metadata);
// The remote backup's keys, each empty text when absent: the time of the last
// remote copy ("Fjernkopieret"), the state it copied ("uuid3"), its file name
// on the server ("filnavn") and its version ("fjernkopiversion").
std::string get_remote_copied(const Metadata& metadata);
std::string get_uuid3(const Metadata& metadata);
std::string get_upload_file_name(const Metadata& metadata);
std::string get_remote_copy_version(const Metadata& metadata);
// The folder's stamdata.csv.
std::filesystem::path metadata_file_path(const std::filesystem::path& book_folder);
// What the stamdata.csv of a stored book says of its protection: read-only
// ("Skrivebeskyttet" = "ja") and closed ("Afsluttet" = "ja"). Read without
// its sidecar, so a broken checksum does not lift the protection; both false
// when the file cannot be read at all. Never throws.
struct Stored_book_protection {
  bool read_only = false;
  bool closed = false;
};
Stored_book_protection stored_book_protection(const std::filesystem::path& book_folder);
// stored_book_protection(book_folder).read_only.
bool stored_book_is_read_only(const std::filesystem::path& book_folder);

}  // namespace sarnik
