/*
 * Holds a book's master data as a map from text to text and turns single entries into times,
 * numbers and identities when asked. Both ways of reading a file meet in metadata_from_stream,
 * which refuses data without a name or a time. Writing goes through write_metadata_file, which
 * lets save complete and stamp a copy and returns that copy once the file is closed. The getters
 * work out missing values without storing them; save stores missing first identities and creation
 * times by the same rules.
 */
#include "kolvaro_engine/metadata.hpp"

#include <fstream>
#include <stdexcept>

#include "foundation/checksummed_file.hpp"
#include "foundation/contract.hpp"
#include "foundation/key_value_file.hpp"
#include "foundation/md5.hpp"
#include "foundation/os_error.hpp"
#include "foundation/regular_file.hpp"
#include "foundation/safe_write.hpp"
#include "foundation/uuid.hpp"

namespace sarnik {
namespace {

// stored_book_protection compares with this exact "ja", so the two must change together.
const char* yes_no(bool flag) { return flag ? "ja" : "nej"; }

std::string key_of(std::string_view label) { return std::string(label); }

// Both uuid1() and save use this for a book without a stored "uuid1"; a different derivation in
// one of them would change the book's identity when it is saved.
std::string md5_of_name(const std::string& book_name) { return MD5Sum(book_name).hexdigest(); }

}  // namespace

Metadata::Metadata(const std::string& book_name, const Simple_date_time& birth,
                   const Simple_date& date_from, const Simple_date& date_to,
                   const std::string& program_version, bool closed, bool read_only,
                   bool debtor_accounting, Invoice_number next_invoice_number) {
  PRECONDITION(!book_name.empty());
  check_precondition(birth.is_set(), "Metadata", "birth.is_valid()");
  check_precondition(date_from.is_set(), "Metadata", "date_from.is_valid()");
  check_precondition(date_to.is_set(), "Metadata", "date_to.is_valid()");
  set(book_name_label, book_name);
  set(first_day_label, date_from.to_string());
  set(last_day_label, date_to.to_string());
  set(file_version_label, std::to_string(current_file_version));
  set(program_version_label, program_version);
  set(closed_label, yes_no(closed));
  set(read_only_label, yes_no(read_only));
  set(debtor_accounting_label, yes_no(debtor_accounting));
  set(next_invoice_number_label, next_invoice_number.to_string());
  // One UUID serves both keys, so a new book starts with equal identities; a save with an update
  // time then replaces "uuid2" and leaves "uuid1".
  const std::string uuid = new_uuid_string();
  set(uuid1_label, uuid);
  set(uuid2_label, uuid);
  set(created_label, birth.to_string());
  set(last_update_label, birth.to_string());
  // The map is keyed by std::string, which a string_view does not convert to implicitly, so a
  // local string of the same name hides the constant for the check below.
  const std::string last_update_label{::sarnik::last_update_label};
  POSTCONDITION(!metadata_map[last_update_label].empty());
}

std::string Metadata::value(std::string_view key) const {
  // Looked up with find, as operator[] would add an empty entry for an absent key, and save would
  // then write it to the file.
  auto it = metadata_map.find(key_of(key));
  return it == metadata_map.end() ? std::string{} : it->second;
}

void Metadata::set(std::string_view key, std::string value) {
  metadata_map[key_of(key)] = std::move(value);
}

Metadata metadata_from_stream(std::istream& in) {
  Metadata metadata;
  read_key_value_file(in, metadata.metadata_map);
  // Tested before the content, so that a broken read is not reported as a missing book name.
  if (in.bad()) throw std::runtime_error(read_failure_text("Læsefejl", in));
  if (metadata.value(book_name_label).empty())
    throw std::runtime_error("metadata: intet regnskabsnavn");
  // One of the two times is enough to pass, as created() falls back to the last update when its
  // own key is empty.
  if (metadata.value(created_label).empty() && metadata.value(last_update_label).empty())
    throw std::runtime_error("metadata: intet anvendeligt tidsstempel");
  return metadata;
}

Metadata Metadata::read(const std::filesystem::path& path) {
  try {
    fingerprint_protected_ifile in(path, std::ios::in | std::ios::binary, false);
    return metadata_from_stream(in);
  } catch (const std::exception& e) {
    const std::string text =
        "Fejl ved læsning af metadata fil \"" + path.string() + "\": " + user_error_text(e);
    logging::log_error() << text;
    throw std::runtime_error(text);
  }
}

Metadata read_metadata_file(const std::filesystem::path& path) {
  Regular_ifstream in(path);
  // The file layer's words name the file and say why: a restore tells a
  // backup that lacks the file by them (restore_failure_text).
  if (!in.is_open()) {
    if (in.open_error().refuses_kind()) throw in.open_error();
    // The file layer's words already hold the system's reason.
    throw std::runtime_error("Kunne ikke åbne filen med stamdata for regnskabet:\n" +
                             std::string(in.open_error().what()));
  }
  return metadata_from_stream(in);
}

void Metadata::save(std::ostream& out, const Simple_date_time& update_time) {
  // Stores what uuid1() has answered so far, so the identity stays the same and no longer follows
  // a later change of the book name.
  if (value(uuid1_label).empty()) {
    const std::string book_name = value(book_name_label);
    PRECONDITION(!book_name.empty());
    set(uuid1_label, md5_of_name(book_name));
  }
  // Must come before the stamping below: last_update() still gives the old time here, and
  // afterwards the book would seem to have been created at this save.
  if (value(created_label).empty()) set(created_label, last_update().to_string());
  // The time and "uuid2" change together, as they mark a new state of the book. A save without a
  // time writes the map but leaves both as they were.
  if (update_time.is_set()) {
    set(last_update_label, update_time.to_string());
    set(uuid2_label, new_uuid_string());
  }
  write_key_value_file(out, metadata_map);
  if (out.fail()) throw std::runtime_error("Skrivefejl");
}

Metadata write_metadata_file(const Metadata& metadata, const std::filesystem::path& path,
                             const Simple_date_time& update_time) {
  try {
    Metadata saved = metadata;
    fingerprint_protected_ofile out(path, std::ios::out | std::ios::binary | std::ios::trunc);
    if (!out.is_open()) {
      std::string text = "metadata: filen '" + path.string() + "' kunne ikke oprettes";
      // With the system's reason, where the writer had one.
      try {
        // The stored failure can only be examined by throwing it again. A Write_error with a
        // system code adds its reason to the text; any other standard exception is dropped here,
        // and the plain text is thrown below.
        if (const std::exception_ptr failure = out.write_failure()) std::rethrow_exception(failure);
      } catch (const Write_error& e) {
        if (e.code()) text = with_danish_reason(text, e.code());
      } catch (const std::exception&) {
      }
      throw std::runtime_error(text);
    }
    saved.save(out, update_time);
    out.close();
    return saved;
  } catch (const std::exception& e) {
    const std::string text =
        "Fejl ved skrivning af metadata til filen \"" + path.string() + "\": " + user_error_text(e);
    logging::log_error() << text;
    throw std::runtime_error(text);
  }
}

// The "Z" is cut off before parsing and decides only whether to convert. "2024-05-01T10:00:00Z" is
// parsed as 10:00:00 and becomes 12:00:00 where local time is two hours ahead of UTC; without the
// "Z" it stays 10:00:00.
Simple_date_time metadata_time_from_text(std::string_view text) {
  if (text.empty()) throw std::runtime_error("intet tidsstempel");
  std::string_view local_part = text;
  const bool utc = text.back() == 'Z';
  if (utc) local_part.remove_suffix(1);
  Simple_date_time time;
  try {
    time = Simple_date_time(local_part);
  } catch (const std::exception&) {
    throw std::runtime_error("'" + std::string(text) + "' ikke valid tid");
  }
  if (utc) {
    // The conversion is defined from 1970 on; this program writes no
    // earlier UTC time, so an earlier one is a damaged value.
    try {
      // This text never reaches the caller: the catch below replaces it with the conversion
      // message.
      if (time.year() < 1970) throw std::runtime_error("before 1970");
      time = utc_to_local(time);
    } catch (const std::exception&) {
      throw std::runtime_error("'" + std::string(text) + "' kunne ikke konverteres til lokal tid");
    }
  }
  return time;
}

int Metadata::file_version() const {
  // std::stoi's reading (blanks and a sign, text after the digits ignored),
  // without its exceptions: anything unreadable is version 1.
  const std::string text = value(file_version_label);
  std::size_t i = 0;
  while (i < text.size() && (text[i] == ' ' || (text[i] >= '\t' && text[i] <= '\r'))) ++i;
  bool negative = false;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
  long long number = 0;
  bool digits = false;
  for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
    digits = true;
    number = number * 10 + (text[i] - '0');
    // Checked after each digit, so the next multiplication cannot overflow the long long. The
    // limit is one above the largest int because "-2147483648" is a valid int; "2147483648"
    // without a sign passes here and is turned into 1 by the last check.
    if (number > 2147483648LL) return 1;
  }
  if (!digits) return 1;
  if (negative) number = -number;
  if (number > 2147483647LL) return 1;
  return static_cast<int>(number);
}

Simple_date_time Metadata::last_update() const {
  try {
    return metadata_time_from_text(value(last_update_label));
  } catch (const std::exception& e) {
    throw std::runtime_error("metadata: '" + std::string(last_update_label) + "': " + user_error_text(e));
  }
}

Simple_date_time Metadata::created() const {
  const std::string text = value(created_label);
  if (text.empty()) return last_update();
  try {
    return metadata_time_from_text(text);
  } catch (const std::exception& e) {
    throw std::runtime_error("Metadata '" + std::string(created_label) + "': " + user_error_text(e));
  }
}

std::string Metadata::uuid1() const {
  std::string uuid = value(uuid1_label);
  if (!uuid.empty()) return uuid;
  const std::string book_name = value(book_name_label);
  if (book_name.empty())
    throw std::runtime_error("metadata: " + std::string(book_name_label) + " mangler");
  return md5_of_name(book_name);
}

// The fallback has two steps: "uuid2", then "uuid1", then the MD5 of the book name, so this throws
// only when all three values are empty.
std::string Metadata::uuid2() const {
  std::string uuid = value(uuid2_label);
  return uuid.empty() ? uuid1() : uuid;
}

// Changes the map only; the time reaches the file when the master data is next saved.
void Metadata::set_remote_copied() { set(remote_copied_label, now().to_string()); }

void Metadata::log() const {
  if (logging::log_debug().enabled()) dump(logging::severity_level::debug);
}

void Metadata::dump(logging::severity_level severity) const {
  logging::Log_object(severity) << "book metadata, size "
                                << static_cast<std::uint64_t>(metadata_map.size());
  for (const auto& [key, value] : metadata_map)
    logging::Log_object(severity) << "metadata key \"" << key << "\" value \"" << value << "\"";
  logging::Log_object(severity) << "end metadata";
}

std::string get_metadata_value(const Metadata& metadata, std::string_view key) {
  return metadata.value(key);
}

bool backed_up_since_last_update(const Metadata& metadata) {
  try {
    const std::string backup = metadata.value(last_backup_label);
    const std::string update = metadata.value(last_update_label);
    if (backup.empty() || update.empty()) return false;
    // Both values are brought to local time first, so one with a "Z" compares correctly with one
    // without. An update at 12:00:05 is covered by a backup at 12:00:05 but not by one at
    // 12:00:04.
    return !(metadata_time_from_text(backup) < metadata_time_from_text(update));
  } catch (const std::exception&) {
    return false;
  }
}

std::string get_last_backup_timestamp(const Metadata& metadata) {
  return metadata.value(last_backup_label);
}

std::string get_remote_copied(const Metadata& metadata) { return metadata.value(remote_copied_label); }
std::string get_uuid3(const Metadata& metadata) { return metadata.value(uuid3_label); }
std::string get_upload_file_name(const Metadata& metadata) { return metadata.value(remote_file_name_label); }
std::string get_remote_copy_version(const Metadata& metadata) {
  return metadata.value(remote_copy_version_label);
}

std::filesystem::path metadata_file_path(const std::filesystem::path& book_folder) {
  return book_folder / "stamdata.csv";
}

Stored_book_protection stored_book_protection(const std::filesystem::path& book_folder) {
  try {
    const Metadata metadata = read_metadata_file(metadata_file_path(book_folder));
    // Only the exact text "ja" sets a flag; an absent key, "nej" or "Ja" leaves it false.
    return {metadata.value(read_only_label) == "ja", metadata.value(closed_label) == "ja"};
  } catch (const std::exception& error) {
    logging::log_debug() << "stored_book_protection: " << error.what();
    return {};
  }
}

bool stored_book_is_read_only(const std::filesystem::path& book_folder) {
  return stored_book_protection(book_folder).read_only;
}

}  // namespace sarnik
