#include "kolvaro_engine/journaled_daybook_entry.hpp"

#include <algorithm>
#include <array>
#include <limits>
#include <sstream>
#include <stdexcept>

#include "foundation/contract.hpp"
#include "foundation/csv.hpp"
#include "foundation/memory_advice.hpp"
#include "foundation/utf_convert.hpp"
#include "kolvaro_engine/packed_text.hpp"

namespace sarnik {
namespace {

// Makes room for one more element, growing by half the list when full.
template <class T>
void grow_for_one(std::vector<T>& list) {
  if (list.size() == list.capacity()) list.reserve(std::max<std::size_t>(16, list.size() + list.size() / 2));
}

using Member = std::string Daybook_entry::*;
constexpr std::array<Member, 8> members{&Daybook_entry::voucher, &Daybook_entry::date,     &Daybook_entry::text,
                                        &Daybook_entry::account, &Daybook_entry::vat_code, &Daybook_entry::debit,
                                        &Daybook_entry::credit,  &Daybook_entry::contra_account};

const csv::dialect written_dialect{';', true};
// The nine fields of a record, read as they stand.
constexpr std::uint64_t every_field_whole = (1u << Journaled_daybook_entries::columns) - 1;

// A line's texts in the packed list. The lines of one voucher mostly repeat
// the voucher number, date and text of the line before, so a text equal to
// the one in the same column of the line before may be stored as where that
// one is: each text begins with a number (seven bits a byte, the last byte
// below 0x80) that is either its length times two, followed by the text, or
// the place of such a length in the buffer times two plus one.

// The text at `at` in `buffer` (`at` moves past it), and the place of its
// length.
std::string_view next_text(const std::string& buffer, const char*& at, std::size_t& place) {
  place = static_cast<std::size_t>(at - buffer.data());
  const std::size_t number = next_packed_number(at);
  if (number & 1) {
    place = number >> 1;
    const char* text = buffer.data() + place;
    const std::size_t length = next_packed_number(text) >> 1;
    return std::string_view(text, length);
  }
  const std::string_view text(at, number >> 1);
  at += text.size();
  return text;
}

std::string_view next_text(const std::string& buffer, const char*& at) {
  std::size_t place = 0;
  return next_text(buffer, at, place);
}

// The nine texts of a line as a record, in a row whose texts keep their room
// from line to line.
void fill_row(std::vector<std::string>& row, const Daybook_entry& entry, std::string_view stamp) {
  for (std::size_t i = 0; i < members.size(); ++i) row[i] = entry.*members[i];
  row[8] = stamp;
}

void write_records(std::ostream& out, csv::writer& writer, const std::vector<Journaled_daybook_entry>& lines) {
  std::vector<std::string> row(Journaled_daybook_entries::columns);
  for (const Journaled_daybook_entry& line : lines) {
    fill_row(row, line.entry, line.stamp);
    writer.write_record(row);
    if (out.fail()) throw std::runtime_error("Skrivefejl");
  }
}

}  // namespace

// ---- The packed list

Journaled_daybook_entry Journaled_daybook_entries::operator[](std::size_t position) const {
  const std::array<std::string_view, 8> texts = daybook_texts(position);
  Journaled_daybook_entry line;
  for (std::size_t i = 0; i < members.size(); ++i) line.entry.*members[i] = texts[i];
  line.stamp = field(position, 8);
  return line;
}

std::array<std::string_view, 8> Journaled_daybook_entries::daybook_texts(std::size_t position) const {
  PRECONDITION(position < size());
  std::array<std::string_view, 8> texts;
  const char* at = texts_.data() + starts_[position];
  for (std::string_view& text : texts) text = next_text(texts_, at);
  return texts;
}

std::string_view Journaled_daybook_entries::field(std::size_t position, std::size_t column) const {
  PRECONDITION(position < size() && column < columns);
  if (column == 8) {
    const std::uint32_t stamp = stamp_of_[position];
    const std::size_t begin = stamp_starts_[stamp];
    const std::size_t end = stamp + 1 < stamp_starts_.size() ? stamp_starts_[stamp + 1] : stamps_.size();
    return std::string_view(stamps_).substr(begin, end - begin);
  }
  const char* at = texts_.data() + starts_[position];
  for (std::size_t i = 0;; ++i) {
    const std::string_view text = next_text(texts_, at);
    if (i == column) return text;
  }
}

void Journaled_daybook_entries::push_back(const Daybook_entry& entry, std::string_view stamp) {
  const bool new_stamp = stamp_starts_.empty() || field(size() - 1, 8) != stamp;
  if (new_stamp && stamp_starts_.size() >= std::numeric_limits<std::uint32_t>::max())
    throw std::length_error("Regnskabet kan ikke rumme flere bogføringer");
  // Everything that can fail comes before the first change.
  // Room grows by a share of the list: a list grown one line at a time
  // would otherwise be moved whole for every line.
  grow_for_one(starts_);
  grow_for_one(stamp_of_);
  const std::size_t start = texts_.size();
  bool stamp_started = false;
  try {
    // The line before's texts, to be pointed to where that is shorter (by
    // place: the buffer moves as it grows).
    std::size_t before = empty() ? 0 : starts_.back();
    for (const Member m : members) {
      const std::string& text = entry.*m;
      if (!empty()) {
        const char* at = texts_.data() + before;
        std::size_t place = 0;
        const std::string_view earlier = next_text(texts_, at, place);
        before = static_cast<std::size_t>(at - texts_.data());
        const std::size_t reference = place << 1 | 1;
        if (earlier == text && packed_number_bytes(reference) < packed_number_bytes(text.size() << 1) + text.size()) {
          append_packed_number(texts_, reference);
          continue;
        }
      }
      append_packed_number(texts_, text.size() << 1);
      texts_.append(text);
    }
    if (new_stamp) {
      stamp_starts_.push_back(stamps_.size());
      stamp_started = true;
      stamps_.append(stamp);
    }
  } catch (...) {
    texts_.resize(start);
    if (stamp_started) stamp_starts_.pop_back();
    throw;
  }
  starts_.push_back(start);
  stamp_of_.push_back(static_cast<std::uint32_t>(stamp_starts_.size() - 1));
}

void Journaled_daybook_entries::append(const std::vector<Journaled_daybook_entry>& lines) {
  const std::size_t count = size();
  try {
    for (const Journaled_daybook_entry& line : lines) push_back(line);
  } catch (...) {
    truncate(count);
    throw;
  }
}

void Journaled_daybook_entries::reserve(std::size_t lines, std::size_t text_bytes) {
  starts_.reserve(starts_.size() + lines);
  stamp_of_.reserve(stamp_of_.size() + lines);
  texts_.reserve(texts_.size() + text_bytes);
  advise_filled_whole(texts_.data(), texts_.capacity());
}

void Journaled_daybook_entries::truncate(std::size_t count) noexcept {
  PRECONDITION(count <= size());
  if (count == size()) return;
  const std::size_t stamps = count == 0 ? 0 : static_cast<std::size_t>(stamp_of_[count - 1]) + 1;
  texts_.resize(count == 0 ? 0 : starts_[count]);
  starts_.resize(count);
  stamp_of_.resize(count);
  if (stamps < stamp_starts_.size()) {
    stamps_.resize(stamp_starts_[stamps]);
    stamp_starts_.resize(stamps);
  }
}

std::vector<Journaled_daybook_entry> Journaled_daybook_entries::to_vector() const {
  std::vector<Journaled_daybook_entry> lines;
  lines.reserve(size());
  for (std::size_t i = 0; i < size(); ++i) lines.push_back((*this)[i]);
  return lines;
}

bool operator==(const Journaled_daybook_entries& a, const Journaled_daybook_entries& b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i)
    for (std::size_t column = 0; column < Journaled_daybook_entries::columns; ++column)
      if (a.field(i, column) != b.field(i, column)) return false;
  return true;
}

// ---- The file

const std::vector<std::string>& journaled_daybook_header() {
  static const std::vector<std::string> header = [] {
    std::vector<std::string> h = daybook_header();
    h.push_back("bogført");
    return h;
  }();
  return header;
}

void write_journaled_daybook_entries(std::ostream& out, const Journaled_daybook_entries& entries) {
  csv::writer writer(out, journaled_daybook_header(), written_dialect);
  if (out.fail()) throw std::runtime_error("Skrivefejl");
  // One row reused: its texts keep their room from record to record, so a
  // list of a million lines is written without a million allocations.
  std::vector<std::string> row(Journaled_daybook_entries::columns);
  for (std::size_t i = 0; i < entries.size(); ++i) {
    for (std::size_t column = 0; column < row.size(); ++column) row[column] = entries.field(i, column);
    writer.write_record(row);
    if (out.fail()) throw std::runtime_error("Skrivefejl");
  }
}

void write_journaled_daybook_entries(std::ostream& out, const std::vector<Journaled_daybook_entry>& entries) {
  csv::writer writer(out, journaled_daybook_header(), written_dialect);
  if (out.fail()) throw std::runtime_error("Skrivefejl");
  write_records(out, writer, entries);
}

void write_journaled_daybook_records(std::ostream& out, const std::vector<Journaled_daybook_entry>& entries) {
  csv::writer writer(out, {}, written_dialect);
  write_records(out, writer, entries);
}

std::string journaled_daybook_record(const Journaled_daybook_entry& line) {
  std::ostringstream out;
  write_journaled_daybook_records(out, {line});
  return std::move(out).str();
}

bool read_journaled_daybook_entries(std::istream& in, Journaled_daybook_entries& entries, std::uint64_t size_hint) {
  entries.clear();
  // A line of a posting takes some 40 bytes of the file or more (nine
  // fields, one a stamp) and at most all of them as text: the room costs
  // address space only, while growing would copy.
  entries.reserve(static_cast<std::size_t>(size_hint / 40), static_cast<std::size_t>(size_hint));
  csv::reader reader(in, true, csv::dialect{0, true, every_field_whole});
  bool as_written =
      reader.first_line_as_written(Journaled_daybook_entries::columns) && reader.header() == journaled_daybook_header();
  std::vector<std::string> record;
  Daybook_entry entry;
  for (;;) {
    reader.read_record(record);
    if (in.fail()) break;
    const bool line_as_written = reader.line_as_written(Journaled_daybook_entries::columns);
    as_written = as_written && line_as_written;
    if (record.empty()) continue;
    // A line the writer wrote is read as it stands, so that the lines written
    // again give back the records earlier versions wrote; any other is cleaned
    // as the dialect cleans every field.
    if (!line_as_written)
      for (std::string& field : record) field = utf_convert::sanitize(field, csv::field_limit);
    for (std::size_t i = 0; i < members.size(); ++i) {
      if (i < record.size())
        (entry.*members[i]).swap(record[i]);
      else
        (entry.*members[i]).clear();
    }
    entries.push_back(entry, record.size() > 8 ? std::string_view(record[8]) : std::string_view());
  }
  if (in.bad()) throw std::runtime_error("Læsefejl");
  return as_written;
}

void read_journaled_daybook_entries(std::istream& in, std::vector<Journaled_daybook_entry>& entries) {
  Journaled_daybook_entries packed;
  read_journaled_daybook_entries(in, packed);
  entries = packed.to_vector();
}

}  // namespace sarnik
