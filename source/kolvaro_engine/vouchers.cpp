/*
 * Moves the files attached to daybook entries into the journal's voucher folder and keeps the list
 * of them, bilag.csv, with a fingerprint for each file. Loading reads that list back and checks
 * every record against the folder, filling the record list and the per-voucher file counts that
 * the next sequence numbers come from. Committing and renaming build the changed list as a copy,
 * write it to disk and swap it into memory only afterwards, so that a failed write can be undone
 * from the untouched old list. One name form, "bilag <number>-<sequence> <name>", is built in one
 * place and taken apart in several, so a change to it must be made in all of them.
 */
#include "kolvaro_engine/vouchers.hpp"

#include <charconv>
#include <map>
#include <sstream>
#include <stdexcept>

#include "foundation/checksummed_file.hpp"
#include "foundation/contract.hpp"
#include "foundation/csv.hpp"
#include "foundation/os_error.hpp"
#include "foundation/quoting.hpp"
#include "foundation/utf_convert.hpp"
#include "kolvaro_engine/file_operations.hpp"
#include "kolvaro_engine/voucher_file_names.hpp"

namespace sarnik {
namespace {

namespace fs = std::filesystem;

// A whole field of decimal digits as a number; 0 when it is not one.
int sequence_number_of(std::string_view field) {
  // std::from_chars skips no blanks and takes no plus sign, but it does take a minus, so "-3"
  // comes back as -3. Callers therefore test for a value above 0 rather than for 0 alone.
  int value = 0;
  const auto [end, error] = std::from_chars(field.data(), field.data() + field.size(), value);
  // A number too large for int sets `error`; "12a" converts to 12 but leaves `end` at the "a".
  // Both give 0.
  if (error != std::errc{} || end != field.data() + field.size()) return 0;
  return value;
}

// A daybook record on its way into the journal's voucher folder.
struct Moving_file {
  // The record exactly as the daybook holds it: it is what daybook.remove gets and what ends up in
  // `moved`.
  Daybook_voucher_record from;
  Voucher_record to;
};

}  // namespace

// The check takes no part, so two records that differ only in their fingerprint count as the same
// one. File names compare byte by byte: "bilag 0001-10 a.pdf" comes before "bilag 0001-2 a.pdf".
bool Voucher_record_less::operator()(const Voucher_record& a, const Voucher_record& b) const {
  if (a.transaction_number < b.transaction_number) return true;
  if (b.transaction_number < a.transaction_number) return false;
  return a.filename < b.filename;
}

// Number text 7, sequence 2 and "/tmp/faktura.pdf" give "bilag 0007-2 faktura.pdf"; a text of four
// or more characters, such as 12345, is left as it is.
std::string decorated_voucher_file_name(const Transaction_or_invoice_number& key, unsigned sequence_number,
                                        const fs::path& original) {
  std::string number = key.to_string();
  // The padding guarantees at least four characters after "bilag ". The code that takes names
  // apart depends on it when it skips 10 bytes and when it demands a length of 13.
  if (number.size() < 4) number.insert(0, 4 - number.size(), '0');
  return "bilag " + number + "-" + std::to_string(sequence_number) + " " + path_to_utf8(original.filename());
}

// Tests the worst case, not the name the file will really get: the largest transaction number and
// sequence 99. With eight digits the prefix "bilag 99999999-99 " takes 18 of the 89 bytes, which
// leaves 71 for the original name with its extension, the same as a 66-byte stem plus ".tiff".
bool filename_too_long(const fs::path& original) {
  const std::string name = path_to_utf8(original.filename());
  const std::string doctored = decorated_voucher_file_name(
      Transaction_or_invoice_number(Transaction_number(Transaction_number::upper_bound)), 99, original);
  logging::log_debug() << "filename_too_long check \"" << name << "\", length " << name.size();
  logging::log_debug() << "doctored filename \"" << doctored << "\", length " << doctored.size();
  logging::log_debug() << "max_voucher_filename_bytes is " << max_voucher_filename_bytes();
  logging::log_debug() << "max_undecorated_voucher_filename_bytes is " << max_undecorated_voucher_filename_bytes();
  const bool safe = fits_in_backup(fs::path(doctored));
  logging::log_debug() << (safe ? "safe" : "unsafe");
  return !safe;
}

// Accepts just the names that rename_voucher and nondecorated_voucher_file_name can take apart
// without failing their preconditions. If those read a name differently, this test has to follow,
// since load relies on it.
bool is_decorated_voucher_file_name(std::string_view name) {
  // 13 is the shortest possible prefix: "bilag " (6), four characters of number, "-", one digit
  // and a blank.
  if (!name.starts_with("bilag ") || name.size() < 13) return false;
  // The name is later joined to the voucher folder, so one with a "/" in it could lead out of that
  // folder.
  if (!is_plain_file_name(name)) return false;
  // What renaming reads: the sequence number between the first "-" and the
  // next blank.
  const auto dash = name.find('-', 6);
  if (dash == std::string_view::npos) return false;
  const auto blank = name.find(' ', dash + 1);
  if (blank == std::string_view::npos) return false;
  if (sequence_number_of(name.substr(dash + 1, blank - dash - 1)) <= 0) return false;
  // What showing reads: the name after the first blank behind the number
  // field, with a dot in it.
  const std::string_view rest = name.substr(10);
  // With a four-character number the rest starts at the dash, as in "-2 faktura.pdf"; with a
  // longer one it starts with the remaining digits, as in "5-2 faktura.pdf". Either way the first
  // blank ends the prefix.
  const auto name_start = rest.find(' ');
  return name_start != std::string_view::npos && rest.find('.', name_start + 1) != std::string_view::npos;
}

// Reads nothing from disk; load is what fills the list and the counts.
Vouchers::Vouchers(fs::path list_file, fs::path voucher_folder)
    : list_file_(std::move(list_file)), voucher_folder_(std::move(voucher_folder)) {}

// All or nothing: the first bad record ends the load with an error that gives its line, and no
// partly filled object is returned. A layout version below 3 gives an empty list without looking
// at the folder or the list file.
Vouchers Vouchers::load(const fs::path& list_file, const fs::path& voucher_folder, int layout_version) {
  Vouchers result(list_file, voucher_folder);
  if (layout_version < 3) return result;

  // The folder is listed once up front, so each record's file is looked up in this set.
  const std::set<std::string> names = book_folder_entry_names(voucher_folder, "Bilagsmappen");
  fingerprint_protected_ifile in(list_file, std::ios::binary, false);
  csv::reader reader(in, true, csv::dialect{0, true});
  std::vector<std::string> fields;
  while (reader.read_record(fields)) {
    if (fields.empty()) continue;
    const int line = reader.line_number();
    try {
      const std::string number_text = field_or_empty(fields, 0);
      const Transaction_or_invoice_number key(number_text);
      if (!key.is_valid()) throw std::runtime_error("Ugyldigt bilagsnummer" + in_quotes(number_text) + ".");
      const std::string filename = field_or_empty(fields, 1);
      if (filename.empty()) throw std::runtime_error("filnavn mangler");
      // Renaming and showing take the name apart, and it is joined to the
      // folder: only the program's own form passes.
      if (!is_decorated_voucher_file_name(filename))
        throw std::runtime_error("Ugyldigt filnavn " + in_quotes(filename) + ".");
      if (!names.contains(filename))
        throw std::runtime_error("Fil " + in_quotes(filename) + " hørende til bilag " + key.to_string() + " mangler.");
      std::string check = field_or_empty(fields, 2);
      const std::string fingerprint = compute_fingerprint(voucher_folder / filename);
      // An empty check is no error: rename_voucher writes one for the renamed file. The
      // fingerprint just computed is then adopted, so in memory each loaded record has a check to
      // compare with later.
      if (!check.empty() && check != fingerprint)
        throw std::runtime_error("Konsistenscheck fejlede for filen " + in_quotes(filename) + " hørende til bilag " +
                                 key.to_string());
      if (check.empty()) check = fingerprint;
      result.voucher_list_.insert(Voucher_record{key, filename, check});
      // Counting every record of a voucher here makes the next file of that voucher continue the
      // numbering.
      result.increment_file_count(key);
    } catch (const std::exception& error) {
      throw std::runtime_error("Fejl i bilagsliste linje " + std::to_string(line) + ": " + user_error_text(error));
    }
  }
  if (in.bad()) throw std::runtime_error("Læsefejl, bilagsliste, fil " + in_quotes(list_file.string()));
  return result;
}

void Vouchers::increment_file_count(const Transaction_or_invoice_number& key) { ++file_counts_[key]; }

// Uses find rather than [] so that asking about a voucher without files adds no entry. Such a
// voucher gives 0, and its first file becomes number 1.
std::int32_t Vouchers::last_sequence_number(const Transaction_or_invoice_number& key) const {
  const auto it = file_counts_.find(key);
  return it == file_counts_.end() ? 0 : it->second;
}

// Gives the name for a single file on top of those already counted. Nothing is reserved, so two
// calls in a row give the same sequence number; commit adds its own running count for this reason.
std::string Vouchers::next_voucher_file_name(const Daybook_voucher_record& record) const {
  return decorated_voucher_file_name(record.transaction_number,
                                     static_cast<unsigned>(last_sequence_number(record.transaction_number)) + 1,
                                     stored_voucher_file_name(record.original_filename));
}

// Each step can still be undone until the daybook has given up its records; from then on the move
// stands and later errors are only reported. `moved` therefore has to be read even when this
// throws: it holds the files that did move, for instance when a later file could not be copied or
// the comments failed.
void Vouchers::commit(Daybook_vouchers& daybook,
                      std::set<Daybook_voucher_record, Daybook_voucher_record_less>& moved,
                      const Journal_comment_adder& add_comments) {
  PRECONDITION(folder_valid());
  logging::log_trace() << "Vouchers::commit begin";
  // Cleared before anything can fail in the walk, so an early error leaves the caller with an
  // empty set and not with old records.
  moved.clear();

  // 1. Copy each file in under its decorated name. A file that cannot be
  // copied ends the walk; the ones before it go on.
  std::error_code ignored;
  fs::create_directory(voucher_folder_, ignored);  // a failure shows in the first copy
  std::vector<Moving_file> staged;
  // Files staged in this run, per voucher. file_counts_ is not raised until the move stands, so
  // this supplies the difference: with 2 files already listed, two new ones get 2 + 0 + 1 = 3 and
  // 2 + 1 + 1 = 4.
  std::map<Transaction_or_invoice_number, std::int32_t> added;
  std::exception_ptr walk_failure;
  const std::vector<Daybook_voucher_record> records(daybook.voucher_list().begin(), daybook.voucher_list().end());
  for (const Daybook_voucher_record& record : records) {
    // Records without a valid number are passed over and stay in the daybook.
    if (!record.transaction_number.is_valid()) continue;
    // For messages and the log only; the stored name is made from the record's own file name.
    const std::string original = utf_convert::visible_form(path_to_utf8(record.original_filename));
    fs::path target;
    try {
      const fs::path stored = stored_voucher_file_name(record.original_filename);
      // The stored name is not cut to a length, so a long one has to be turned down here.
      if (filename_too_long(stored))
        throw std::runtime_error("Filnavnet " + in_quotes(original) + " er for langt\nbrug venligst et kortere navn");
      std::int32_t& count = added[record.transaction_number];
      const std::string name = decorated_voucher_file_name(
          record.transaction_number,
          static_cast<unsigned>(last_sequence_number(record.transaction_number) + count) + 1, stored);
      const fs::path destination = voucher_folder_ / name;
      // The daybook's copy is durable and about to go: it changes folder
      // without its bytes being written again.
      link_or_copy_file(daybook.voucher_folder() / record.proxy_filename, destination, false);
      // Set only once the file is in place. If the copying itself fails, `target` is still empty
      // and the handler removes nothing; if the fingerprint fails, the new copy is removed.
      target = destination;
      const std::string check = compute_fingerprint(target);
      staged.push_back({record, Voucher_record{record.transaction_number, name, check}});
      ++count;
    } catch (const std::exception& error) {
      if (!target.empty()) remove_file_quietly(target);
      logging::log_debug() << "Vouchers::commit, file: \"" << original << "\": " << error.what();
      // Kept rather than thrown, because the files staged before this one are still to be moved.
      // It is rethrown at the very end.
      walk_failure = std::make_exception_ptr(
          std::runtime_error("Fejl under kopiering af " + in_quotes(original) + ":\n" + user_error_text(error)));
      break;
    }
  }
  if (staged.empty()) {
    logging::log_trace() << "Vouchers::commit end";
    if (walk_failure) std::rethrow_exception(walk_failure);
    return;
  }
  const std::string first_original = utf_convert::visible_form(path_to_utf8(staged.front().from.original_filename));
  // From here on the staged files succeed or fail together, and the first one's name stands for
  // the whole batch in the message.
  auto batch_failure = [&](const std::exception& error) {
    logging::log_debug() << "Vouchers::commit, file: \"" << first_original << "\": " << error.what();
    return std::runtime_error("Fejl under kopiering af " + in_quotes(first_original) + ":\n" + user_error_text(error));
  };

  // 2. List them all in bilag.csv. On failure nothing has moved.
  Record_set next = voucher_list_;
  for (const Moving_file& file : staged) next.insert(file.to);
  try {
    // Comes before the list is written because load refuses a list that names a file the folder
    // lacks.
    sync_folder_entries(voucher_folder_);
    write_list(next);
  } catch (const std::exception& error) {
    for (const Moving_file& file : staged) remove_file_quietly(voucher_folder_ / file.to.filename);
    throw batch_failure(error);
  }

  // 3. Drop them from the daybook. Should its list not be written, bilag.csv
  // gets its old content back, so that no file is in both lists.
  std::vector<Daybook_voucher_record> from;
  from.reserve(staged.size());
  for (const Moving_file& file : staged) from.push_back(file.from);
  try {
    daybook.remove(from);
  } catch (const std::exception& error) {
    // Whether the daybook still holds the first record tells how far the removal came. If it does,
    // everything is rolled back; if not, the move is carried through. `from` cannot be empty here,
    // as an empty batch has already returned.
    if (daybook.voucher_list().contains(from.front())) {
      try {
        // voucher_list_ still has its old content, as the swap comes later. The list goes back
        // before the copies are removed: should this write fail, the files stay, and the new
        // bilag.csv still names files that exist.
        write_list(voucher_list_);
        for (const Moving_file& file : staged) remove_file_quietly(voucher_folder_ / file.to.filename);
      } catch (const std::exception& restore_error) {
        logging::log_error() << "Vouchers::commit: bilag.csv could not be restored: " << restore_error.what();
      }
      throw batch_failure(error);
    }
    // The list is written; a daybook copy left behind is removed at the next load.
    logging::log_error() << "Vouchers::commit: " << error.what();
  }
  // Disk and daybook now agree on the move, so memory may follow. The counts and `moved` are
  // filled before the comments are tried, and a failing comment leaves them correct.
  voucher_list_.swap(next);
  for (const Moving_file& file : staged) {
    increment_file_count(file.to.transaction_number);
    moved.insert(file.from);
  }

  // 4. One comment per file, written with the journal in one go.
  std::vector<Journal_comment> comments;
  comments.reserve(staged.size());
  for (const Moving_file& file : staged)
    comments.push_back({file.to.transaction_number, "Bilagsfil '" + file.to.filename + "'"});
  std::exception_ptr comment_failure;
  try {
    add_comments(comments);
  } catch (const std::exception& error) {
    logging::log_debug() << "Vouchers::commit, comments: " << error.what();
    comment_failure = std::current_exception();
  }
  logging::log_trace() << "Vouchers::commit end";
  // When both went wrong, the comment error is the one the caller sees.
  if (comment_failure) std::rethrow_exception(comment_failure);
  if (walk_failure) std::rethrow_exception(walk_failure);
}

// Reduces the moved files to their vouchers, so several files on one voucher give one key. The
// keys are filled in on failure too, since files may have moved before the exception.
void Vouchers::commit(Daybook_vouchers& daybook, std::set<Transaction_or_invoice_number>& moved_keys,
                      const Journal_comment_adder& add_comments) {
  std::set<Daybook_voucher_record, Daybook_voucher_record_less> moved;
  moved_keys.clear();
  try {
    commit(daybook, moved, add_comments);
  } catch (...) {
    for (const Daybook_voucher_record& record : moved) moved_keys.insert(record.transaction_number);
    throw;
  }
  for (const Daybook_voucher_record& record : moved) moved_keys.insert(record.transaction_number);
}

void Vouchers::save() const {
  logging::log_trace() << "Vouchers::save begin";
  write_list(voucher_list_);
  logging::log_trace() << "Vouchers::save end";
}

// Takes the list as a parameter so that callers can write a candidate before it becomes
// voucher_list_, and so that commit can write the old one back. Throws on any failure, which is
// what their rollbacks wait for.
void Vouchers::write_list(const Record_set& list) const {
  std::error_code error;
  // A folder that already exists is no error. Only the last level is created, so the parent folder
  // must be there.
  fs::create_directory(voucher_folder_, error);
  if (error)
    throw std::runtime_error(
        with_danish_reason("Bilagsfolder " + in_quotes(voucher_folder_.string()) + " kunne ikke oprettes", error));
  const std::string write_failure = "Skrivefejl ved opdatering af bilagsliste";
  fingerprint_protected_ofile out(list_file_);
  // The list is a text file with CR LF line ends.
  std::string line;
  std::ostringstream record_text;
  csv::writer writer(record_text, {}, csv::dialect{';', true});
  auto put = [&](const std::vector<std::string>& fields) {
    // The buffer is emptied for each record; otherwise every line would repeat the ones before it.
    record_text.str({});
    writer.write_record(fields);
    line = record_text.str();
    line.pop_back();  // the writer's LF
    line += "\r\n";
    out << line;
    if (!out) throw std::runtime_error(write_failure);
  };
  put({"bilagsnummer", "filnavn", "check"});
  for (const Voucher_record& record : list) put({record.transaction_number.to_string(), record.filename, record.check});
  try {
    // Closed explicitly so that a failure at the end reaches the caller as an exception before the
    // list counts as written.
    out.close();
  } catch (const std::exception& e) {
    throw std::runtime_error(write_failure + ": " + user_error_text(e));
  }
}

// False means either changed content or a file that could not be read; the log tells the second
// case. A record with an empty check, as after a rename in this session, counts as intact without
// its file being read.
bool Vouchers::file_is_intact(const Voucher_record& record) const {
  PRECONDITION(folder_valid());
  if (record.check.empty()) return true;
  try {
    return compute_fingerprint(voucher_folder_ / record.filename) == record.check;
  } catch (const std::exception& error) {
    logging::log_error() << "file_is_intact: " << error.what();
    return false;
  }
}

// Compares no fingerprint; file_is_intact does that.
void Vouchers::copy(const Voucher_record& record, const fs::path& destination, fs::copy_options options) const {
  PRECONDITION(folder_valid());
  copy_file_safely(voucher_folder_ / record.filename, destination, options);
}

// Replaces only the name part: voucher number, sequence number and extension stay as they were.
// The file is renamed first, then the list is written, and if that fails the file gets its old
// name back. An error from `add_comments` comes after both, so the rename then stands.
void rename_voucher(Vouchers& vouchers, const Journal_comment_adder& add_comments, const Voucher_record& vr,
                    const std::string& new_name) {
  // A typed name is cleaned like the name of any attached file.
  const std::string name = utf_convert::sanitize_filename(utf_convert::repair_utf8(new_name, utf_convert::no_limit));
  if (name.empty()) throw std::runtime_error("Filnavnet må ikke være tomt");
  logging::log_debug() << "rename_voucher: transaction number " << vr.transaction_number << ", name \""
                       << vr.filename << '"';
  check_precondition(vouchers.voucher_list_.contains(vr), "rename_voucher", "voucher_list.contains(vr)");
  check_precondition(vr.transaction_number.is_valid(), "rename_voucher", "vr.transaction_number.is_valid()");
  check_precondition(vr.filename.starts_with("bilag ") && vr.filename.size() >= 13, "rename_voucher",
                     "vr.filename.starts_with(\"bilag \") && vr.filename.size() >= 13");
  const auto dash_pos = vr.filename.find('-', 6);
  check_precondition(dash_pos != std::string::npos, "rename_voucher", "dash_pos != std::string::npos");
  const auto space_pos = vr.filename.find(' ', dash_pos + 1);
  check_precondition(space_pos != std::string::npos, "rename_voucher", "space_pos != std::string::npos");
  const std::string seq_string = vr.filename.substr(dash_pos + 1, space_pos - dash_pos - 1);
  logging::log_debug() << "rename_voucher: seq_string: " << seq_string;
  const int sequence_number = sequence_number_of(seq_string);
  check_precondition(0 < sequence_number, "rename_voucher", "0 < sequence_number");

  // Everything after the blank is the name, which may hold blanks itself.
  const fs::path stored_original(vr.filename.substr(space_pos + 1));
  fs::path new_original(name);
  // An extension in the typed name gives way to the stored one: "kvittering.jpg" for a stored pdf
  // becomes "kvittering.pdf".
  new_original.replace_extension(stored_original.extension());
  const std::string new_filename =
      decorated_voucher_file_name(vr.transaction_number, static_cast<unsigned>(sequence_number), new_original);
  // Measured with ".tiff", whose four letters are as long as any file type named in
  // check_voucher_file_type's message, so the limit does not depend on the kind of file.
  if (filename_too_long(fs::path(name + ".tiff")))
    throw std::runtime_error("Filnavnet " + in_quotes(new_filename) + " er for langt\nbrug venligst et kortere navn");
  // An unchanged name leaves the file, the list and the journal alone.
  if (new_filename == vr.filename) return;

  const fs::path old_path = vouchers.voucher_folder_ / vr.filename;
  const fs::path new_path = vouchers.voucher_folder_ / new_filename;
  logging::log_debug() << "Rename '" << old_path.string() << "' to '" << new_path.string() << "'";
  rename_file_no_clobber(old_path, new_path);
  Vouchers::Record_set next = vouchers.voucher_list_;
  next.erase(vr);
  // Written without a fingerprint; the next load computes one from the file.
  next.insert(Voucher_record{vr.transaction_number, new_filename, ""});
  try {
    vouchers.write_list(next);
  } catch (...) {
    try {
      rename_file_no_clobber(new_path, old_path);
    } catch (const std::exception& error) {
      logging::log_error() << "rename_voucher: could not give back the old name: " << error.what();
    }
    throw;
  }
  // `vr` may refer to an element of voucher_list_. Swapping keeps that element alive inside `next`
  // until the function ends, so the comment below can still read its old file name.
  vouchers.voucher_list_.swap(next);
  add_comments({Journal_comment{vr.transaction_number, "Omdøbt bilagsfil '" + vr.filename + "'->'" + new_filename + "'"}});
}

// The name as the user knows it, without prefix and extension: "bilag 0007-2 faktura.maj.pdf"
// becomes "-2 faktura.maj.pdf", then "faktura.maj.pdf", and finally "faktura.maj", since only the
// last dot counts.
std::string nondecorated_voucher_file_name(const Voucher_record& vr) {
  check_precondition(vr.filename.starts_with("bilag ") && vr.filename.size() >= 13, "nondecorated_voucher_file_name",
                     "vr.filename.starts_with(\"bilag \") && vr.filename.size() >= 13");
  std::string rest = vr.filename.substr(10);
  const auto space_pos = rest.find(' ');
  check_precondition(space_pos != std::string::npos, "nondecorated_voucher_file_name", "space_pos != std::string::npos");
  rest.erase(0, space_pos + 1);
  const auto dot_pos = rest.rfind('.');
  check_precondition(dot_pos != std::string::npos, "nondecorated_voucher_file_name", "dot_pos != std::string::npos");
  rest.erase(dot_pos);
  logging::log_debug() << "nondecorated_voucher_file_name: \"" << rest << '"';
  return rest;
}

logging::Log_object log_transaction_key(logging::Log_object record, const Transaction_or_invoice_number& key) {
  // Returns early so that the key's text is not built for a record that will not be logged.
  if (!record.enabled()) return record;
  return std::move(record) << key.to_string();
}

}  // namespace sarnik
