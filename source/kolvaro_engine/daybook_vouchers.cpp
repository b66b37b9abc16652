/*
 * Keeps the files attached to daybook vouchers: a CSV list of records, and a folder where each
 * file lies under a proxy name of its own. Loading reads both and holds them against each other. A
 * change is made in a copy of the record set, written to the list file, and only then swapped into
 * memory, so a failed write leaves the records in memory as they were. New files are copied in
 * before the list names them, and removed files are deleted after the list has dropped them.
 * remove_no_save stands outside this order and needs a save() after it.
 */
#include "kolvaro_engine/daybook_vouchers.hpp"

#include <cctype>
#include <limits>
#include <stdexcept>

#include "foundation/checksummed_file.hpp"
#include "foundation/contract.hpp"
#include "foundation/csv.hpp"
#include "foundation/internal_error.hpp"
#include "foundation/logging.hpp"
#include "foundation/os_error.hpp"
#include "foundation/quoting.hpp"
#include "foundation/utf_convert.hpp"
#include "foundation/uuid.hpp"
#include "kolvaro_engine/file_operations.hpp"
#include "kolvaro_engine/voucher_file_names.hpp"

namespace sarnik {
namespace {

namespace fs = std::filesystem;

void trace_at(std::string_view function, const char* file, int line) {
  logging::log_trace() << function << " (" << fs::path(file).filename().string() << ':' << line << ')';
}
// The function's name and where in the source the line is written.
#define trace_here(function) trace_at(function, __FILE__, __LINE__)

// Reads the sequence field: leading white space and a sign allowed, reading
// stops at the first character that is not a digit; the number must fit 32
// bits. The refusals are the user's to read.
std::int32_t read_sequence(const std::string& text) {
  // " -12x" reads as -12: the space is skipped, the sign noted, and reading ends at the x. The
  // cast to unsigned char is needed because isspace is undefined for negative values, which bytes
  // of Danish letters can be.
  std::size_t i = 0;
  while (i < text.size() && std::isspace(static_cast<unsigned char>(text[i]))) ++i;
  bool negative = false;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
  const std::size_t first_digit = i;
  std::int64_t value = 0;
  bool out_of_range = false;
  // One more than the largest 32-bit number passes this loop, since "-2147483648" is valid and its
  // sign is applied later; without the minus the range test below refuses it. Once out of range,
  // value stands still while the remaining digits are skipped, so a long row of digits cannot
  // overflow the 64 bits.
  for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
    if (!out_of_range) value = value * 10 + (text[i] - '0');
    if (value > std::int64_t{std::numeric_limits<std::int32_t>::max()} + 1) out_of_range = true;
  }
  const std::string shown = "sekvensen " + in_visible_quotes(text);
  // No digit was read: an empty text, a lone "-" and "abc" all end here.
  if (i == first_digit) throw std::runtime_error(shown + " er ikke et tal");
  if (negative) value = -value;
  if (out_of_range || value < std::numeric_limits<std::int32_t>::min() ||
      value > std::numeric_limits<std::int32_t>::max())
    throw std::runtime_error(shown + (negative ? " er for lille" : " er for stor"));
  return static_cast<std::int32_t>(value);
}

}  // namespace

// Orders by number, then original name, then sequence. The proxy name takes no part, so two
// records that differ only there count as the same one, and within a number the sequences need not
// be rising.
bool Daybook_voucher_record_less::operator()(const Daybook_voucher_record& a, const Daybook_voucher_record& b) const {
  if (a.transaction_number < b.transaction_number) return true;
  if (b.transaction_number < a.transaction_number) return false;
  const int names = a.original_filename.compare(b.original_filename);
  if (names != 0) return names < 0;
  return a.sequence_number < b.sequence_number;
}

// This and the next overload compare a record with a bare number, which lets equal_range find all
// records of that number. It works because the number is the first thing the full order compares.
bool Daybook_voucher_record_less::operator()(const Daybook_voucher_record& a,
                                             const Transaction_or_invoice_number& key) const {
  return a.transaction_number < key;
}

bool Daybook_voucher_record_less::operator()(const Transaction_or_invoice_number& key,
                                             const Daybook_voucher_record& b) const {
  return key < b.transaction_number;
}

std::ostream& operator<<(std::ostream& os, const Daybook_voucher_record& record) {
  return os << "(dvr " << record.transaction_number << ", " << record.sequence_number << ", \""
            << record.original_filename.string() << "\", \"" << record.proxy_filename << "\")";
}

Daybook_vouchers::Daybook_vouchers(fs::path list_file, fs::path voucher_folder)
    : list_file_(std::move(list_file)), voucher_folder_(std::move(voucher_folder)) {}

Daybook_vouchers Daybook_vouchers::load(const fs::path& list_file, const fs::path& voucher_folder, int file_version,
                                        bool remove_orphans) {
  Daybook_vouchers result(list_file, voucher_folder);
  // Below version 3 neither the list nor the folder is read: the result is empty, and files in the
  // folder are not taken for orphans.
  if (file_version < 3) return result;

  // Read once, before the list, and used both ways: a line whose proxy name is not here lacks its
  // file, and a name here that no line uses is an orphan.
  const std::set<std::string> names = book_folder_entry_names(voucher_folder, "Kladdebilagsmappen");
  std::set<std::string> listed;  // proxy names of the records taken in

  fingerprint_protected_ifile in(list_file, std::ios::binary, false);
  csv::reader reader(in, true, csv::dialect{0, true});
  std::vector<std::string> fields;
  while (reader.read_record(fields)) {
    if (fields.empty()) continue;
    const int line = reader.line_number();
    // Each refusal of a line, whatever raised it, leaves through the catch below and so reaches
    // the user with its line number.
    try {
      const Transaction_or_invoice_number key(field_or_empty(fields, 0));
      const std::int32_t sequence = read_sequence(field_or_empty(fields, 1));
      const std::string original = field_or_empty(fields, 2);
      const std::string proxy = field_or_empty(fields, 3);
      if (original.empty()) throw std::runtime_error("oprindeligt filnavn mangler");
      if (proxy.empty()) throw std::runtime_error("lagringsfilnavn mangler");
      // Names from the file are joined to folders: none may lead elsewhere.
      if (!is_plain_file_name(original)) throw std::runtime_error("Ugyldigt oprindeligt filnavn " + in_quotes(original));
      if (!is_plain_file_name(proxy)) throw std::runtime_error("Ugyldigt lagringsfilnavn " + in_quotes(proxy));
      // A line whose file is there becomes a record. When the file is missing, a valid number
      // stops the load, while a line without a valid number is only reported and left out of the
      // list.
      if (names.contains(proxy)) {
        // Two records on one file would lose it when either is removed.
        if (listed.contains(proxy))
          throw std::runtime_error("lagringsfilnavn " + in_quotes(proxy) + " er brugt af flere bilag");
        const Daybook_voucher_record record{key, sequence, fs::path(original), proxy};
        // Insertion fails when an earlier line has the same number, name and sequence, even if the
        // two have different proxy names.
        if (!result.voucher_list_.insert(record).second)
          throw std::runtime_error("Bilagsfil " + in_visible_quotes(original) + " med sekvens " +
                                   std::to_string(sequence) + " hørende til bilag " + key.to_string() +
                                   " står der flere gange");
        listed.insert(proxy);
      } else if (key.is_valid()) {
        throw std::runtime_error("Fil " + in_quotes(proxy) + " hørende til bilag " + key.to_string() + " mangler");
      } else {
        report_internal_error("I kladdebilagsfiler mangler filen " + in_quotes(proxy) + "\nhørende til bilag " +
                              key.to_string());
      }
    } catch (const std::exception& error) {
      throw std::runtime_error("Fejl i kladdebilagsliste linje " + std::to_string(line) + ": " + user_error_text(error));
    }
  }
  if (in.bad()) throw std::runtime_error("Læsefejl, kladdebilagsliste, fil " + in_quotes(list_file.string()));

  // With a.pdf and b.pdf in the folder and only a.pdf in the list, b.pdf is the orphan: kept with
  // a warning, or reported and deleted when remove_orphans is set.
  for (const std::string& name : names) {
    if (listed.contains(name)) continue;
    if (!remove_orphans) {
      logging::log_warning() << "daybook vouchers: \"" << name << "\" in " << voucher_folder.string()
                             << " is named by no line";
      continue;
    }
    report_internal_error("Konsistenscheck for kladdebilag fejlede:\n\"forældreløs\" bilagsfil: " + in_quotes(name) +
                          "\nFilen slettes");
    remove_file(voucher_folder / name);
  }
  return result;
}

// The set's order does not see the proxy name, so it is compared here; a record that matches in
// all else but points to another file counts as not found.
Daybook_vouchers::Record_set::const_iterator Daybook_vouchers::find_exact(const Daybook_voucher_record& record) const {
  const auto it = voucher_list_.find(record);
  if (it != voucher_list_.end() && it->proxy_filename != record.proxy_filename) return voucher_list_.end();
  return it;
}

// Gives the highest sequence in use, not the number of records: after 1 and 3 the next is 4, which
// cannot meet one still in the list. With no records it gives 0, so numbering starts at 1. The
// whole range is walked because names sort before sequences.
std::int32_t Daybook_vouchers::last_sequence_number_in(const Record_set& list,
                                                       const Transaction_or_invoice_number& key) const {
  std::int32_t highest = 0;
  const auto [first, last] = list.equal_range(key);
  for (auto it = first; it != last; ++it) highest = std::max(highest, it->sequence_number);
  return highest;
}

std::int32_t Daybook_vouchers::count(const Transaction_or_invoice_number& key) const {
  const auto [first, last] = voucher_list_.equal_range(key);
  return static_cast<std::int32_t>(std::distance(first, last));
}

std::int32_t Daybook_vouchers::last_sequence_number(const Transaction_or_invoice_number& key) const {
  return last_sequence_number_in(voucher_list_, key);
}

Daybook_vouchers::Add_result Daybook_vouchers::add(const Transaction_or_invoice_number& key, const fs::path& path) {
  PRECONDITION(folder_valid());
  logging::log_debug() << "Daybook_vouchers::add, transaction_number " << key << ", file path '" << path.string()
                       << "'";
  const Normalized_filename normalized = check_and_build_normalized_filename(path);
  // The fresh UUID keeps files with equal original names apart in the folder, and the extension
  // stays so that the stored file keeps its type.
  const std::string proxy_name = new_uuid_string() + normalized.normalized_name.extension().string();
  const fs::path proxy_path = voucher_folder_ / proxy_name;
  logging::log_debug() << "normalized original_filename: '" << normalized.normalized_name.string() << "'";
  logging::log_debug() << "proxy filename: " << proxy_path.string();

  std::error_code error;
  fs::create_directory(voucher_folder_, error);  // the copy needs the folder; save() would make it anyway
  copy_file_safely(path, proxy_path, fs::copy_options::none);
  Record_set next = voucher_list_;
  next.insert({key, last_sequence_number(key) + 1, normalized.normalized_name, proxy_name});
  try {
    write_list(next);
  } catch (...) {
    // Without a line in the list the copied file would be an orphan at the next load, so it goes
    // again before the error is passed on.
    remove_file_quietly(proxy_path);
    throw;
  }
  voucher_list_.swap(next);
  return {normalized.truncated, normalized.normalized_name.stem().string()};
}

Daybook_vouchers::Add_result Daybook_vouchers::add(const Daybook_vouchers& other) {
  PRECONDITION(folder_valid());
  // With one shared folder, source and target would be the same file for each record.
  check_precondition(voucher_folder_ != other.voucher_folder_, "add", "voucher_folder != other.voucher_folder");
  std::error_code error;
  fs::create_directory(voucher_folder_, error);
  Record_set next = voucher_list_;
  std::vector<fs::path> copied;
  try {
    for (const Daybook_voucher_record& record : other.voucher_list_) {
      const fs::path target = voucher_folder_ / record.proxy_filename;
      // The folder is not synced for each file; one sync after the loop covers them all, before
      // the list that names them is written.
      copy_file_safely(other.voucher_folder_ / record.proxy_filename, target, fs::copy_options::none, false);
      // Noted only after its copy succeeded, so the cleanup below deletes just the files this call
      // put there.
      copied.push_back(target);
      // Numbered from next, not voucher_list_, so that records added earlier in this loop count.
      // If a number has 1 and 2 here and two records in other, they become 3 and 4; from
      // voucher_list_ both would become 3.
      next.insert({record.transaction_number, last_sequence_number_in(next, record.transaction_number) + 1,
                   record.original_filename, record.proxy_filename});
    }
    if (!copied.empty()) sync_folder_entries(voucher_folder_);
    write_list(next);
  } catch (...) {
    for (const fs::path& target : copied) remove_file_quietly(target);
    throw;
  }
  voucher_list_.swap(next);
  return {};
}

void Daybook_vouchers::delete_proxy(const std::string& proxy_filename) const {
  const fs::path path = voucher_folder_ / proxy_filename;
  logging::log_debug() << "Daybook_vouchers::remove_no_save removing \"" << path.string() << '"';
  if (!path_exists(path)) {
    // Someone removed it outside the program; what was wanted has happened.
    logging::log_warning() << "Daybook_vouchers: proxy file \"" << path.string()
                           << "\" was already gone; its record is dropped";
    return;
  }
  remove_file(path);
}

// Drops the record from memory and deletes its file but leaves the list file alone, so save() must
// follow: until then the list names a file that is gone, which load() refuses for a valid number.
void Daybook_vouchers::remove_no_save(const Daybook_voucher_record& record) {
  PRECONDITION(folder_valid());
  const auto it = find_exact(record);
  check_invariant(it != voucher_list_.end(), "remove_no_save", "erased ==1");
  voucher_list_.erase(it);
  delete_proxy(record.proxy_filename);
}

void Daybook_vouchers::remove(const Daybook_voucher_record& record) {
  trace_here("sarnik::Daybook_vouchers::remove");
  remove(std::vector<Daybook_voucher_record>{record});
}

// Removes all the records with one write of the list. An unknown record, or one given twice, fails
// the invariant check before the list file or any voucher file is touched.
void Daybook_vouchers::remove(const std::vector<Daybook_voucher_record>& records) {
  check_precondition(folder_valid(), "remove_no_save", "folder_valid()");
  Record_set next = voucher_list_;
  for (const Daybook_voucher_record& record : records) {
    // Looked up in next, not with find_exact, since voucher_list_ would still hold a record that
    // was erased earlier in this loop.
    const auto it = next.find(record);
    check_invariant(it != next.end() && it->proxy_filename == record.proxy_filename, "remove_no_save",
                    "erased ==1");
    next.erase(it);
  }
  // Before the deletions: if one of those fails, an orphan file is left, which load() can handle,
  // and not a line whose file is missing.
  write_list(next);
  voucher_list_.swap(next);
  std::exception_ptr first_failure;
  for (const Daybook_voucher_record& record : records) {
    try {
      delete_proxy(record.proxy_filename);
    } catch (...) {
      // Only the first failure is kept, so the remaining files are still tried. When it is thrown,
      // the records have already left the list.
      if (!first_failure) first_failure = std::current_exception();
    }
  }
  if (first_failure) std::rethrow_exception(first_failure);
}

void Daybook_vouchers::clear() {
  trace_here("sarnik::Daybook_vouchers::clear");
  // Without this return, an empty list with no valid folder would fail the precondition in
  // remove(). With a valid folder, an empty list is still written, as a heading alone.
  if (voucher_list_.empty() && !folder_valid()) return;
  remove(std::vector<Daybook_voucher_record>(voucher_list_.begin(), voucher_list_.end()));
}

Daybook_voucher_record Daybook_vouchers::change_transaction_number(const Daybook_voucher_record& record,
                                                                   const Transaction_or_invoice_number& key) {
  PRECONDITION(folder_valid());
  logging::log_debug() << "Daybook_vouchers::change_transaction_number to " << key << ' ' << record;
  const auto it = find_exact(record);
  check_invariant(it != voucher_list_.end(), "change_transaction_number", "erased == 1");
  Record_set next = voucher_list_;
  // Erased before the new sequence is found, so the record does not count itself. With sequences 1
  // and 2 under a number, giving the second that same number again yields 1 + 1 = 2.
  next.erase(record);
  const Daybook_voucher_record changed{key, last_sequence_number_in(next, key) + 1, record.original_filename,
                                       record.proxy_filename};
  next.insert(changed);
  write_list(next);
  voucher_list_.swap(next);
  // The caller must go on with this record: the old one no longer matches anything in the list.
  return changed;
}

Daybook_voucher_record Daybook_vouchers::change_original_filename(const Daybook_voucher_record& record,
                                                                  const fs::path& new_name) {
  PRECONDITION(folder_valid());
  logging::log_debug() << "Daybook_vouchers::change_original_filename to \"" << new_name.string() << "\" "
                       << record;
  // Any folder in the new name is dropped, and the rest is cleaned and cut to the byte limit
  // before it is used.
  const std::string cleaned = utf_convert::byte_length_limit(
      utf_convert::sanitize_filename(path_to_utf8(new_name.filename())), max_undecorated_voucher_filename_bytes());
  fs::path name(cleaned);
  // The extension follows the stored file, whatever was typed: "faktura.txt" for a record ending
  // in .pdf becomes "faktura.pdf".
  name.replace_extension(record.original_filename.extension());
  const auto it = find_exact(record);
  check_invariant(it != voucher_list_.end(), "change_original_filename", "erased == 1");
  Record_set next = voucher_list_;
  // The name is part of the set's order, so the record is erased and inserted anew instead of
  // changed in place. Number, sequence and proxy name stay.
  next.erase(record);
  const Daybook_voucher_record changed{record.transaction_number, record.sequence_number, name,
                                       record.proxy_filename};
  next.insert(changed);
  write_list(next);
  voucher_list_.swap(next);
  return changed;
}

void Daybook_vouchers::copy(const Daybook_voucher_record& record, const fs::path& destination,
                            bool sync_folder) const {
  PRECONDITION(folder_valid());
  const fs::path source = voucher_folder_ / record.proxy_filename;
  logging::log_debug() << "Daybook_vouchers::copy from \"" << source.string() << "\" to \"" << destination.string()
                       << '"';
  copy_file_safely(source, destination, fs::copy_options::none, sync_folder);
}

// Several records may share an original name, so each target is chosen just before its copy, when
// the earlier copies already stand in the folder.
void Daybook_vouchers::copy_all_noclobber(const fs::path& destination_folder) const {
  PRECONDITION(folder_valid());
  for (const Daybook_voucher_record& record : voucher_list_) {
    // Only the name part: a stored name never chooses the folder.
    const fs::path target = filename_no_clobber(destination_folder / record.original_filename.filename());
    copy_file_safely(voucher_folder_ / record.proxy_filename, target, fs::copy_options::none);
  }
}

void Daybook_vouchers::save() const {
  trace_here("sarnik::Daybook_vouchers::save");
  write_list(voucher_list_);
  trace_here("sarnik::Daybook_vouchers::save done");
}

// Takes the list as a parameter so that callers can write a changed copy before it becomes
// voucher_list_.
void Daybook_vouchers::write_list(const Record_set& list) const {
  std::error_code error;
  fs::create_directory(voucher_folder_, error);
  if (error)
    throw std::runtime_error(
        with_danish_reason("Kladdebilagsmappen " + in_quotes(voucher_folder_.string()) + " kunne ikke oprettes",
                           error));
  const std::string write_failure = "Skrivefejl ved opdatering af kladdebilagsliste";
  fingerprint_protected_ofile out(list_file_, std::ios::out | std::ios::binary | std::ios::trunc);
  if (!out.is_open()) throw std::runtime_error("kladdebilagsfil " + in_quotes(list_file_.string()) + " kunne ikke oprettes");
  // load() takes the first line as the heading and reads the fields by position, so the columns
  // must keep this order.
  csv::writer writer(out, {"bilagsnummer", "sekvens", "oprindeligt filnavn", "lagringsfilnavn"}, csv::dialect{';', true});
  for (const Daybook_voucher_record& record : list) {
    writer.write_record({record.transaction_number.to_string(), std::to_string(record.sequence_number),
                         record.original_filename.string(), record.proxy_filename});
    if (!out) throw std::runtime_error(write_failure);
  }
  try {
    // Closed explicitly, so that an error in finishing the file reaches the caller before the new
    // list is swapped in.
    out.close();
  } catch (const std::exception& e) {
    throw std::runtime_error(write_failure + ": " + user_error_text(e));
  }
}

}  // namespace sarnik
