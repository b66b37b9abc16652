#include "kolvaro_engine/book_index.hpp"

#include <algorithm>
#include <limits>
#include <map>
#include <sstream>
#include <stdexcept>
#include <unordered_map>
#include <unordered_set>

#include "foundation/contract.hpp"
#include "foundation/csv.hpp"
#include "foundation/logging.hpp"
#include "foundation/os_error.hpp"
#include "foundation/quoting.hpp"
#include "foundation/utf_convert.hpp"
#include "kolvaro_engine/working_folders.hpp"

namespace sarnik {
namespace {

constexpr std::string_view signature = "Kolvaro";
constexpr std::string_view old_header = "Mappe";
constexpr int name_limit = 256;  // code points of a CSV field

// A whole number the way the index has always been read: leading blanks and
// one sign, then digits up to the first other character. False when there is
// no digit or the value leaves the 32-bit range.
bool read_leading_int32(std::string_view text, std::int32_t& value) {
  std::size_t i = 0;
  while (i < text.size() && (text[i] == ' ' || text[i] == '\t')) ++i;
  bool negative = false;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
  const std::size_t first_digit = i;
  std::int64_t magnitude = 0;
  constexpr std::int64_t limit = std::int64_t{std::numeric_limits<std::int32_t>::max()} + 1;
  while (i < text.size() && text[i] >= '0' && text[i] <= '9') {
    magnitude = magnitude * 10 + (text[i] - '0');
    if (magnitude > limit) return false;
    ++i;
  }
  if (i == first_digit) return false;
  const std::int64_t signed_value = negative ? -magnitude : magnitude;
  if (signed_value > std::numeric_limits<std::int32_t>::max()) return false;
  value = static_cast<std::int32_t>(signed_value);
  return true;
}

std::string reading_prefix(const std::string& index_path) {
  return "Fejl under læsning af indexfil \"" + index_path + "\":\n";
}

// A refusal that already carries the whole text; parse_index passes it on
// unchanged instead of putting the reading prefix in front a second time.
struct Finished_error : std::runtime_error {
  using std::runtime_error::runtime_error;
};

[[noreturn]] void damaged(const std::string& index_path, const std::string& reason) {
  throw Finished_error(reading_prefix(index_path) + reason);
}

// A record in the form the index is written in, without its line end.
std::string record_text(const std::vector<std::string>& record) {
  std::ostringstream out;
  csv::writer writer(out, {}, csv::dialect{';', true});
  writer.write_record(record);
  std::string text = out.str();
  if (!text.empty() && text.back() == '\n') text.pop_back();
  return text;
}

// Why a data row cannot stand in the index; empty text when it can.
std::string row_fault(const std::vector<std::string>& record, Book_index_entry& entry,
                      const std::unordered_set<std::int32_t>& numbers, const std::unordered_set<std::string>& names) {
  if (!read_leading_int32(record[0], entry.number)) return "mappenummeret \"" + record[0] + "\" er ikke et tal";
  if (entry.number < 1) return "mappenummeret " + record[0] + " er ugyldigt";
  if (record[1].empty()) return "regnskabet i mappe " + record[0] + " har intet navn";
  if (numbers.contains(entry.number)) return "mappenummeret " + entry.folder_name() + " er brugt mere end én gang";
  if (names.contains(record[1]))
    return "regnskabsnavnet " + in_visible_quotes(record[1]) + " er brugt mere end én gang";
  return {};
}

void check_first_row(const std::vector<std::string>& row, const std::string& index_path) {
  if (row.size() < 2) damaged(index_path, "Uventet indhold af indexfil - filen er beskadiget");
  if (row[0] == signature) {
    if (row.size() < 3) damaged(index_path, "For få felter i filen - filen er beskadiget");
    std::int32_t version = 0;
    // A version field that is no number has always been taken as format 1.
    if (read_leading_int32(row[1], version) && version > index_format_version)
      throw Finished_error("Datafilerne til Kolvaro er oprettet af en nyere version (" + row[2] +
                           ") af Kolvaro.\nFilerne kan ikke læses af indeværende version - benyt venligst den "
                           "nye version af Kolvaro");
    return;
  }
  if (row[0] == old_header) return;
  damaged(index_path, "Uventet overskrift - filen er beskadiget");
}

}  // namespace

std::string Book_index_entry::folder_name() const { return std::to_string(number); }

std::string skipped_index_row_message(const Skipped_index_row& row) {
  return "Regnskabsoversigten indeholder en ugyldig linje, som er sprunget over: " + row.text;
}

std::string damaged_index_row_text(const std::string& index_path, const Skipped_index_row& row) {
  return reading_prefix(index_path) + "Linje " + std::to_string(row.line) + ": " + row.reason +
         " - filen er beskadiget";
}

std::vector<std::string> index_signature_row(std::string_view about_text) {
  return {std::string(signature), std::to_string(index_format_version), std::string(about_text)};
}

std::vector<Book_index_entry> parse_index(std::istream& in, const std::string& index_path,
                                          std::vector<Skipped_index_row>* skipped) {
  std::vector<Book_index_entry> entries;
  try {
    csv::reader reader(in, false, csv::dialect{0, true});
    std::vector<std::string> record;
    reader.read_record(record);
    if (!reader) record.clear();  // an empty file
    check_first_row(record, index_path);

    std::unordered_set<std::int32_t> numbers;
    std::unordered_set<std::string> names;
    while (reader.read_record(record)) {
      if (record.size() < 2) continue;
      const int line = reader.line_number();
      Book_index_entry entry;
      // A bad row is left out, and the file as it is: the user keeps every
      // other book, and is told about the row.
      if (std::string fault = row_fault(record, entry, numbers, names); !fault.empty()) {
        Skipped_index_row row{line, std::move(fault), record_text(record)};
        logging::log_error() << "index file \"" << index_path << "\", line " << line << " skipped (" << row.reason
                             << "): " << row.text;
        if (skipped != nullptr) skipped->push_back(std::move(row));
        continue;
      }
      numbers.insert(entry.number);
      entry.name = std::move(record[1]);
      names.insert(entry.name);
      entries.push_back(std::move(entry));
    }
    if (in.bad()) throw Finished_error("Fejl under læsning af indexfil \"" + index_path + "\"");
  } catch (const Finished_error&) {
    throw;
  } catch (const std::exception& e) {
    throw std::runtime_error(reading_prefix(index_path) + user_error_text(e));
  }
  return entries;
}

void write_index_rows(std::ostream& out, std::string_view about_text, std::vector<Book_index_entry> entries) {
  std::sort(entries.begin(), entries.end(),
            [](const Book_index_entry& a, const Book_index_entry& b) { return a.number < b.number; });
  csv::writer writer(out, index_signature_row(about_text), csv::dialect{';', true});
  for (const Book_index_entry& entry : entries) writer.write_record({entry.folder_name(), entry.name});
}

std::int32_t lowest_free_folder_number(const std::vector<Book_index_entry>& entries,
                                       const std::function<bool(std::int32_t)>& taken, std::int32_t from) {
  std::vector<std::int32_t> used;
  used.reserve(entries.size());
  for (const Book_index_entry& entry : entries) used.push_back(entry.number);
  std::sort(used.begin(), used.end());
  auto next_used = used.begin();
  int looks = 0;
  for (std::int32_t n = std::max(from, std::int32_t{1});; ++n) {
    next_used = std::lower_bound(next_used, used.end(), n);
    const bool in_index = next_used != used.end() && *next_used == n;
    if (!in_index) {
      if (!taken || !taken(n)) return n;
      // A number the index does not use is taken by what a creation cut
      // short left, or by something of the user's: far more of them than
      // any data folder holds is a folder that answers every look so, and
      // the search ends there as every search for a free name does.
      if (++looks == most_numbered_folders) throw std::runtime_error("Der er ikke flere ledige mappenumre");
    }
    if (n == std::numeric_limits<std::int32_t>::max())
      throw std::runtime_error("Der er ikke flere ledige mappenumre");
  }
}

std::string index_name_form(std::string_view name) {
  std::string text = utf_convert::repair_utf8(name, utf_convert::no_limit);
  std::replace(text.begin(), text.end(), '\t', ' ');
  text = utf_convert::sanitize(text, name_limit);
  // Repairing drops a byte-order mark in front; one that the trim laid bare
  // goes too, so that the form of the form is the same.
  constexpr std::string_view byte_order_mark = "\xEF\xBB\xBF";
  while (text.starts_with(byte_order_mark))
    text = utf_convert::sanitize(text.substr(byte_order_mark.size()), name_limit);
  return text;
}

std::string new_book_name_form(std::string_view given) {
  std::u32string code_points = utf_convert::utf8_to_utf32(given);
  // The soft hyphen draws as a hyphen, and a no-break or other wide or narrow
  // space pasted from a web page or a word processor as a blank: the name
  // keeps what the user saw typed, so the same name typed later is the same
  // book, and no message writes it out as a character the user never saw.
  for (char32_t& c : code_points) {
    if (c == 0x00AD)
      c = U'-';
    else if (utf_convert::shows_as_blank(c))
      c = U' ';
  }
  std::erase_if(code_points, [](char32_t c) {
    return utf_convert::is_invisible_format(c) || c == 0xFFFC || utf_convert::is_control_character(c);
  });
  std::string name = index_name_form(utf_convert::nfc_form(utf_convert::utf32_to_utf8(code_points)));
  // A name of nothing but blanks and marks would be an empty row in the list.
  if (!utf_convert::has_base_character(utf_convert::shown_form(name))) name.clear();
  return name;
}

void refuse_undrawable_book_name(std::string_view name) {
  for (const char32_t c : utf_convert::utf8_to_utf32(name))
    if (utf_convert::is_undrawable(c)) {
      std::string character;
      utf_convert::append_utf8(character, c);
      throw std::runtime_error("Regnskabets navn " + in_visible_quotes(name) + " indeholder tegnet " +
                               utf_convert::visible_form(character) +
                               ", som ingen skrifttype kan vise.\nVælg et navn uden det tegn.");
    }
}

std::string shown_name_form(std::string_view name) { return utf_convert::shown_form(index_name_form(name)); }

std::vector<std::optional<std::string>> alike_name_forms(const std::vector<std::string>& names) {
  std::vector<std::optional<std::string>> forms(names.size());
  std::map<std::string, std::vector<std::size_t>> alike;
  for (std::size_t i = 0; i < names.size(); ++i) alike[shown_name_form(names[i])].push_back(i);
  for (const auto& [shown, group] : alike) {
    if (group.size() < 2) continue;
    std::vector<std::string> same;
    for (const std::size_t i : group) same.push_back(names[i]);
    const std::vector<std::string> apart = utf_convert::visible_forms_apart(same);
    for (std::size_t k = 0; k < group.size(); ++k) forms[group[k]] = apart[k];
  }
  return forms;
}

std::vector<std::string> listed_name_forms(const std::vector<std::string>& names) {
  const std::vector<std::optional<std::string>> alike = alike_name_forms(names);
  std::vector<std::string> forms;
  forms.reserve(names.size());
  for (std::size_t i = 0; i < names.size(); ++i) forms.push_back(alike[i].value_or(utf_convert::visible_form(names[i])));
  return forms;
}

std::vector<std::string> listed_name_forms(const std::vector<std::string>& names,
                                           const std::vector<std::string>& folders) {
  std::vector<std::string> forms = listed_name_forms(names);
  labels_apart_by_folder(forms, folders);
  return forms;
}

void labels_apart_by_folder(std::vector<std::string>& labels, const std::vector<std::string>& folders) {
  PRECONDITION(labels.size() == folders.size());
  std::vector<bool> has_folder(labels.size(), false);
  for (std::size_t i = 0; i < labels.size(); ++i) has_folder[i] = folders[i].empty();
  for (;;) {
    std::map<std::string, int> same_label;
    for (const std::string& label : labels) ++same_label[label];
    bool changed = false;
    for (std::size_t i = 0; i < labels.size(); ++i) {
      if (same_label[labels[i]] < 2 || has_folder[i]) continue;
      labels[i] += " (mappe " + folders[i] + ")";
      has_folder[i] = changed = true;
    }
    if (!changed) return;
  }
}

const Book_index_entry* find_book_entry(const std::vector<Book_index_entry>& entries, std::string_view name,
                                        Name_match match, std::int32_t except_number) {
  const auto first = [&](const auto& same) -> const Book_index_entry* {
    for (const Book_index_entry& entry : entries)
      if (entry.number != except_number && same(entry.name)) return &entry;
    return nullptr;
  };
  if (const Book_index_entry* exact = first([&](const std::string& other) { return other == name; })) return exact;
  const std::string stored = index_name_form(name);
  if (const Book_index_entry* same = first([&](const std::string& other) { return index_name_form(other) == stored; }))
    return same;
  if (match == Name_match::stored) return nullptr;
  const std::string shown = utf_convert::shown_form(stored);
  return first([&](const std::string& other) { return shown_name_form(other) == shown; });
}

Books_not_told_apart books_not_told_apart(const std::vector<Book_index_entry>& entries) {
  std::unordered_map<std::string, const Book_index_entry*> seen;
  for (const Book_index_entry& entry : entries) {
    std::string name = index_name_form(entry.name);
    if (name.empty()) return {&entry, nullptr};
    const auto [earlier, added] = seen.emplace(std::move(name), &entry);
    if (!added) return {earlier->second, &entry};
  }
  return {};
}

}  // namespace sarnik
