#include "foundation/csv.hpp"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <sstream>
#include <stdexcept>

#include "foundation/contract.hpp"
#include "foundation/logging.hpp"
#include "foundation/regular_file.hpp"
#include "foundation/utf_convert.hpp"

namespace sarnik::csv {
namespace {

// A malformed line, before the reader puts the line number in front.
struct split_error {
  std::string text;
};

[[noreturn]] void throw_split_error(std::size_t position, const char* what) {
  throw split_error{"position " + std::to_string(position) + what};
}

// Hands out the strings of a record in turn, reusing those that an earlier
// record left in the vector, so that reading a file does not allocate per field.
class Field_sink {
 public:
  explicit Field_sink(std::vector<std::string>& fields) : fields_(fields) {}
  std::string& next() {
    if (count_ == fields_.size()) fields_.emplace_back();
    std::string& field = fields_[count_++];
    field.clear();
    return field;
  }
  void finish() { fields_.resize(count_); }

 private:
  std::vector<std::string>& fields_;
  std::size_t count_ = 0;
};

// How a line stands beside what the writer makes of the fields read from it.
struct Line_form {
  bool as_written = true;      // every non-empty field quoted, none cleaned
  std::size_t separators = 0;  // separators between fields
};

// utf_convert::sanitize in place; most fields are already clean and are left
// as they are. False when the field held anything the writer would not have
// written as it stands (a control byte, 0x7F, a blank at an end, more than
// the limit).
bool clean_field(std::string& field) {
  bool clean = field.size() <= static_cast<std::size_t>(field_limit);  // bytes bound code points
  bool control = false;
  for (const char c : field) {
    const auto b = static_cast<unsigned char>(c);
    if (b < 0x20 || b == 0x7F) {
      control = true;
      clean = false;
      break;
    }
  }
  if (clean && !field.empty() && (field.front() == ' ' || field.back() == ' ')) clean = false;
  if (clean) return true;
  std::string cleaned = utf_convert::sanitize(field, field_limit);
  const bool kept = !control && cleaned == field;
  field = std::move(cleaned);
  return kept;
}

// A quoted field kept whole: only its control bytes (a TAB is the one a
// checked line can hold) and DEL are dropped. False when one was.
bool keep_whole_field(std::string& field) {
  const auto control = [](char c) {
    const auto b = static_cast<unsigned char>(c);
    return b < 0x20 || b == 0x7F;
  };
  const auto first = std::find_if(field.begin(), field.end(), control);
  if (first == field.end()) return true;
  field.erase(std::remove_if(first, field.end(), control), field.end());
  return false;
}

bool is_whole(std::uint64_t whole_fields, std::size_t index) {
  return index < 64 && ((whole_fields >> index) & 1u) != 0;
}

// Splits one cleaned line. The position of a character is one more than the
// number of bytes before it.
void split(std::string_view line, char separator, std::uint64_t whole_fields, std::vector<std::string>& fields,
           Line_form& form) {
  Field_sink sink(fields);
  std::size_t index = 0;  // of the field being split
  std::size_t i = 0;
  const std::size_t n = line.size();
  while (i < n) {
    if (line[i] == separator) {
      ++i;
      ++form.separators;
      sink.next();
      ++index;
      continue;
    }
    std::string& field = sink.next();
    const bool quoted = line[i] == '"';
    if (quoted) {
      ++i;
      // The writer writes no quotes around an empty field.
      if (i < n && line[i] == '"' && (i + 1 == n || line[i + 1] == separator)) form.as_written = false;
      for (;;) {
        // Copy the run up to the next quote in one piece.
        const std::size_t quote = i < n ? line.find('"', i) : std::string_view::npos;
        if (quote == std::string_view::npos) throw_split_error(n + 1, ": uafsluttet felt ved linjeslut");
        field.append(line.data() + i, quote - i);
        i = quote + 1;
        if (i == n) break;
        if (line[i] == '"') {
          field.push_back('"');
          ++i;
        } else if (line[i] == separator) {
          ++i;
          ++form.separators;
          break;
        } else {
          throw_split_error(i + 1, ": forventede separator eller linieslut");
        }
      }
    } else {
      std::size_t end = line.find(separator, i);
      if (end == std::string_view::npos) end = n;
      field.assign(line.data() + i, end - i);
      form.as_written = false;  // the writer quotes every field it writes
      if (end < n) ++form.separators;
      i = end < n ? end + 1 : n;
    }
    const bool kept = quoted && is_whole(whole_fields, index) ? keep_whole_field(field) : clean_field(field);
    if (!kept) form.as_written = false;
    ++index;
  }
  sink.finish();
}

std::string hex_of(unsigned char b) {
  static const char digits[] = "0123456789abcdef";
  std::string text;
  if (b >= 16) text += digits[b >> 4];
  text += digits[b & 0x0f];
  return text;
}

void check_control_characters(std::string_view line, int line_number) {
  for (const char c : line) {
    const auto b = static_cast<unsigned char>(c);
    if (b < 0x20 && b != '\t')
      throw std::runtime_error("Uventet kontroltegn i filen, linje " + std::to_string(line_number) + ": " +
                               hex_of(b) + "H");
  }
}

bool is_ascii(std::string_view text) {
  std::size_t i = 0;
  for (; i + 8 <= text.size(); i += 8) {
    std::uint64_t word;
    std::memcpy(&word, text.data() + i, 8);
    if (word & 0x8080808080808080ull) return false;
  }
  for (; i < text.size(); ++i)
    if (static_cast<unsigned char>(text[i]) >= 0x80) return false;
  return true;
}

bool starts_with_bytes(std::string_view text, std::string_view bytes) { return text.substr(0, bytes.size()) == bytes; }

}  // namespace

reader::reader(std::istream& input, bool first_line_is_header, dialect d) : input_(input), dialect_(d) {
  if (input_.fail()) throw std::runtime_error("fejl ved åbning af filen");
  std::getline(input_, line_);
  if (input_.bad()) throw std::runtime_error(read_failure_text("fejl under læsning", input_));
  if (starts_with_bytes(line_, "\xFE\xFF") || starts_with_bytes(line_, "\xFF\xFE"))
    throw std::runtime_error(
        "Filen er i UTF-16 format (det, Microsoft kalder \"Unicode\"). Dette understøttes ikke - brug venligst UTF-8");
  const bool byte_order_mark = starts_with_bytes(line_, "\xEF\xBB\xBF");
  if (byte_order_mark) line_.erase(0, 3);
  if (dialect_.lines_apart) line_as_it_stood_ = line_;
  bool line_kept = false;
  try {
    const bool whole = line_whole();
    if (!whole && !utf_convert::is_valid_utf8(line_)) throw std::runtime_error("Filen er ikke i utf8-format!");
    line_kept = clean_line(1, whole) && !byte_order_mark && !input_.eof();
  } catch (const std::runtime_error& error) {
    if (!dialect_.lines_apart) throw;
    first_line_error_ = error.what();
    line_.clear();
  }

  if (dialect_.separator != 0) {
    get(line_, 1, true, first_record_);
  } else {
    dialect_.separator = ';';
    get(line_, 1, true, first_record_);
    std::vector<std::string> candidate;
    for (const char separator : {'\t', ','}) {
      candidate.clear();
      Line_form form;
      try {
        split(line_, separator, dialect_.whole_fields, candidate, form);
      } catch (const split_error&) {
        candidate.clear();
      }
      if (candidate.size() > first_record_.size()) {
        first_record_.swap(candidate);
        dialect_.separator = separator;
        as_written_ = form.as_written;
        separators_ = form.separators;
      }
    }
  }
  // A line that splits is never an empty record; one standing alone that
  // does not is told as any later line would be.
  if (dialect_.lines_apart && first_record_.empty() && !line_.empty()) {
    try {
      get(line_, 1, false, first_record_);
    } catch (const std::runtime_error& error) {
      first_line_error_ = error.what();
    }
  }
  as_written_ = as_written_ && line_kept;
  first_as_written_ = as_written_;
  first_separators_ = separators_;
  first_record_delivered_ = first_line_is_header;
}

// Whether the line read into line_ needs no repair: an ASCII line within the
// limit needs none, nor does strict UTF-8 within it (both are valid UTF-8).
bool reader::line_whole() const {
  return (line_.size() <= static_cast<std::size_t>(dialect_.line_limit) && is_ascii(line_)) ||
         utf_convert::repairs_nothing(line_, dialect_.line_limit);
}

// Repairs the line read into line_ (bad sequences replaced, cut to the line
// limit) unless it is `whole`, removes its line end and refuses control
// characters. True when the line needed neither.
bool reader::clean_line(int line_number, bool whole) {
  bool kept = true;
  if (!whole) {
    line_ = utf_convert::repair_utf8(line_, dialect_.line_limit);
    kept = false;
  }
  // The repaired text is valid UTF-8, so CR and LF can only be whole characters.
  while (!line_.empty() && (line_.back() == '\r' || line_.back() == '\n')) {
    line_.pop_back();
    kept = false;
  }
  check_control_characters(line_, line_number);
  return kept;
}

bool reader::get(std::string_view line, int line_number, bool quiet, std::vector<std::string>& fields) {
  Line_form form;
  as_written_ = false;
  try {
    split(line, dialect_.separator, dialect_.whole_fields, fields, form);
    as_written_ = form.as_written;
    separators_ = form.separators;
    return true;
  } catch (const split_error& error) {
    fields.clear();
    if (quiet) return false;
    logging::log_debug() << "csv::reader::get line " << line_number << ": \"" << line << "\": " << error.text;
    throw std::runtime_error("fejl ved læsning af data i csv-format, linje " + std::to_string(line_number) +
                             ":\n" + error.text);
  }
}

reader& reader::read_record(std::vector<std::string>& out) {
  if (!first_record_delivered_) {
    first_record_delivered_ = true;
    if (!first_line_error_.empty()) {
      out.clear();
      throw std::runtime_error(first_line_error_);
    }
    out = first_record_;
    return *this;
  }
  std::getline(input_, line_);
  if (input_.bad()) {
    out.clear();
    throw std::runtime_error(read_failure_text("fejl under læsning", input_));
  }
  // No line was read: what line_ holds is the last one, already told.
  if (input_.fail()) {
    out.clear();
    return *this;
  }
  if (dialect_.lines_apart) line_as_it_stood_ = line_;
  // Counted before it is checked, so that a reader whose lines stand apart
  // numbers the lines after one that failed as they are.
  ++line_number_;
  const bool whole = line_whole();
  if (!whole && !utf_convert::is_valid_utf8(line_)) {
    out.clear();
    throw std::runtime_error("Filen er ikke i utf8-format!");
  }
  // getline stops at the end of the input only when no LF ended the line.
  bool kept = !input_.eof();
  try {
    kept = clean_line(line_number_, whole) && kept;
  } catch (...) {
    out.clear();
    throw;
  }
  get(line_, line_number_, false, out);
  as_written_ = as_written_ && kept;
  return *this;
}

class limited_lines::buffer final : public std::streambuf {
 public:
  buffer(std::streambuf* source, Line_check on_line) : source_(source), on_line_(std::move(on_line)) {
    chunk_.resize(1 << 16);
  }

 protected:
  int_type underflow() override {
    if (gptr() < egptr()) return traits_type::to_int_type(*gptr());
    line_.clear();
    std::size_t code_points = 0;
    for (;;) {
      if (next_ == end_ && !refill()) break;
      const char* const from = chunk_.data() + next_;
      const auto* line_end = static_cast<const char*>(std::memchr(from, '\n', end_ - next_));
      const std::size_t length = line_end != nullptr ? static_cast<std::size_t>(line_end - from) + 1 : end_ - next_;
      for (std::size_t i = 0; i < length; ++i) {
        const auto b = static_cast<unsigned char>(from[i]);
        if ((b & 0xC0) != 0x80 && b != '\r' && b != '\n') ++code_points;
      }
      // Four bytes a code point bound a line of valid UTF-8; a CR and the
      // LF end it.
      if (code_points > static_cast<std::size_t>(line_limit) ||
          line_.size() + length > 4 * static_cast<std::size_t>(line_limit) + 2)
        throw std::runtime_error("fejl ved læsning af data i csv-format, linje " + std::to_string(number_ + 1) +
                                 ":\nlinjen er længere end " + std::to_string(line_limit) + " tegn");
      line_.append(from, length);
      next_ += length;
      if (line_end != nullptr) break;
    }
    if (line_.empty()) return traits_type::eof();
    ++number_;
    if (on_line_) on_line_(line_, number_);
    setg(line_.data(), line_.data(), line_.data() + line_.size());
    return traits_type::to_int_type(*gptr());
  }

 private:
  // The next piece of the source; false at its end.
  bool refill() {
    std::streamsize got = 0;
    try {
      got = source_->sgetn(chunk_.data(), static_cast<std::streamsize>(chunk_.size()));
    } catch (...) {
      throw read_error();
    }
    next_ = 0;
    end_ = got > 0 ? static_cast<std::size_t>(got) : 0;
    return end_ > 0;
  }

  std::streambuf* source_;
  Line_check on_line_;
  std::vector<char> chunk_;
  std::size_t next_ = 0;
  std::size_t end_ = 0;
  std::string line_;
  int number_ = 0;
};

limited_lines::limited_lines(std::istream& source, Line_check on_line)
    : std::istream(nullptr), buffer_(std::make_unique<buffer>(source.rdbuf(), std::move(on_line))) {
  init(buffer_.get());
  exceptions(std::ios_base::badbit);
}

limited_lines::~limited_lines() = default;

bool reader::line_as_written(std::size_t fields) const {
  return as_written_ && dialect_.separator == ';' && fields > 0 && separators_ == fields - 1;
}

bool reader::first_line_as_written(std::size_t fields) const {
  return first_as_written_ && dialect_.separator == ';' && fields > 0 && first_separators_ == fields - 1;
}

writer::writer(std::ostream& output, const std::vector<std::string>& header, dialect d)
    : output_(output), dialect_(d) {
  PRECONDITION(d.separator != 0);
  if (!header.empty()) write_record(header);
}

void writer::write_record(const std::vector<std::string>& fields) {
  buffer_.clear();
  bool first = true;
  for (const std::string& field : fields) {
    if (!first) buffer_ += dialect_.separator;
    first = false;
    if (field.empty()) continue;
    if (dialect_.quote_all) buffer_ += '"';
    // Runs of plain characters are copied whole: a big file is mostly those.
    const char* const end = field.data() + field.size();
    const char* run = field.data();
    for (const char* p = run; p != end; ++p) {
      const auto b = static_cast<unsigned char>(*p);
      if (b >= 0x20 && b != 0x7F && !(b == '"' && dialect_.quote_all)) continue;
      buffer_.append(run, p);
      run = p + 1;
      if (b == '"') {
        buffer_ += "\"\"";
      } else if (b == '\t') {
        buffer_ += ' ';
      }
    }
    buffer_.append(run, end);
    if (dialect_.quote_all) buffer_ += '"';
  }
  buffer_ += '\n';
  output_.write(buffer_.data(), static_cast<std::streamsize>(buffer_.size()));
}

std::vector<std::string> read_back(const std::vector<std::string>& fields) {
  std::ostringstream out;
  writer(out, {}, dialect{';', true}).write_record(fields);
  std::istringstream in(out.str());
  reader back(in, false, dialect{';', true});
  std::vector<std::string> record;
  back.read_record(record);
  return record;
}

std::string read_back_field(std::string_view field) {
  // Most texts are already in that form: checked without a copy.
  const bool plain = field.size() <= static_cast<std::size_t>(field_limit) &&
                     std::none_of(field.begin(), field.end(),
                                  [](char c) { return static_cast<unsigned char>(c) < 0x20 || c == 0x7F; }) &&
                     (field.empty() || (field.front() != ' ' && field.back() != ' ')) &&
                     (is_ascii(field) || utf_convert::repairs_nothing(field, utf_convert::no_limit));
  if (plain) return std::string(field);
  std::string text(field);
  std::replace(text.begin(), text.end(), '\t', ' ');
  if (!is_ascii(text) && !utf_convert::repairs_nothing(text, utf_convert::no_limit)) {
    // A byte-order mark inside a line is a character like any other: the
    // decoder keeps one at the start.
    std::u32string code_points;
    utf_convert::utf8_to_utf32_converter decoder(false);
    decoder.convert(text, code_points);
    decoder.finish(code_points);
    text = utf_convert::utf32_to_utf8(code_points);
  }
  return utf_convert::sanitize(text, field_limit);
}

}  // namespace sarnik::csv

namespace sarnik {

std::string field_or_empty(const std::vector<std::string>& record, std::size_t index) {
  return index < record.size() ? record[index] : std::string();
}

}  // namespace sarnik
