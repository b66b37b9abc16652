#include "foundation/csv.hpp"

#include <stdexcept>

#include "foundation/contract.hpp"
#include "foundation/logging.hpp"
#include "foundation/utf_convert.hpp"

namespace sarnik::csv {
namespace {

constexpr int line_limit = 4096;   // code points of a line
constexpr int field_limit = 256;  // code points of a field

// A malformed line, before the reader puts the line number in front.
struct split_error {
  std::string text;
};

[[noreturn]] void throw_split_error(std::size_t position, const char* what) {
  throw split_error{"position " + std::to_string(position) + what};
}

// Splits one cleaned line. The position of a character is one more than the
// number of bytes before it.
void split(std::string_view line, char separator, std::vector<std::string>& fields) {
  std::string field;
  std::size_t i = 0;
  const std::size_t n = line.size();
  while (i < n) {
    if (line[i] == separator) {
      ++i;
      fields.emplace_back();
      continue;
    }
    if (line[i] == '"') {
      ++i;
      field.clear();
      for (;;) {
        if (i >= n) throw_split_error(n + 1, ": uafsluttet felt ved linjeslut");
        // Copy the run up to the next quote in one piece.
        const std::size_t quote = line.find('"', i);
        if (quote == std::string_view::npos) throw_split_error(n + 1, ": uafsluttet felt ved linjeslut");
        field.append(line.data() + i, quote - i);
        i = quote + 1;
        if (i == n) break;
        if (line[i] == '"') {
          field.push_back('"');
          ++i;
        } else if (line[i] == separator) {
          ++i;
          break;
        } else {
          throw_split_error(i + 1, ": forventede separator eller linieslut");
        }
      }
      fields.push_back(utf_convert::sanitize(field, field_limit));
      continue;
    }
    std::size_t end = line.find(separator, i);
    if (end == std::string_view::npos) end = n;
    fields.push_back(utf_convert::sanitize(line.substr(i, end - i), field_limit));
    i = end < n ? end + 1 : n;
  }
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

bool starts_with_bytes(std::string_view text, std::string_view bytes) { return text.substr(0, bytes.size()) == bytes; }

}  // namespace

reader::reader(std::istream& input, bool first_line_is_header, dialect d) : input_(input), dialect_(d) {
  if (input_.fail()) throw std::runtime_error("fejl ved åbning af filen");
  std::getline(input_, line_);
  if (input_.bad()) throw std::runtime_error("fejl under læsning");
  if (starts_with_bytes(line_, "\xFE\xFF") || starts_with_bytes(line_, "\xFF\xFE"))
    throw std::runtime_error(
        "Filen er i UTF-16 format (det, Microsoft kalder \"Unicode\"). Dette understøttes ikke - brug venligst UTF-8");
  if (starts_with_bytes(line_, "\xEF\xBB\xBF")) line_.erase(0, 3);
  if (!utf_convert::is_valid_utf8(line_)) throw std::runtime_error("Filen er ikke i utf8-format!");
  clean_line(1);

  if (dialect_.separator != 0) {
    get(line_, 1, true, first_record_);
  } else {
    dialect_.separator = ';';
    get(line_, 1, true, first_record_);
    std::vector<std::string> candidate;
    for (const char separator : {'\t', ','}) {
      candidate.clear();
      try {
        split(line_, separator, candidate);
      } catch (const split_error&) {
        candidate.clear();
      }
      if (candidate.size() > first_record_.size()) {
        first_record_.swap(candidate);
        dialect_.separator = separator;
      }
    }
  }
  first_record_delivered_ = first_line_is_header;
}

// Repairs the line read into line_ (bad sequences replaced, cut to the line
// limit), removes its line end and refuses control characters.
void reader::clean_line(int line_number) {
  line_ = utf_convert::repair_utf8(line_, line_limit);
  // The repaired text is valid UTF-8, so CR and LF can only be whole characters.
  while (!line_.empty() && (line_.back() == '\r' || line_.back() == '\n')) line_.pop_back();
  check_control_characters(line_, line_number);
}

bool reader::get(std::string_view line, int line_number, bool quiet, std::vector<std::string>& fields) const {
  try {
    split(line, dialect_.separator, fields);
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
  out.clear();
  if (!first_record_delivered_) {
    first_record_delivered_ = true;
    out = first_record_;
    return *this;
  }
  std::getline(input_, line_);
  if (input_.bad()) throw std::runtime_error("fejl under læsning");
  if (!utf_convert::is_valid_utf8(line_)) throw std::runtime_error("Filen er ikke i utf8-format!");
  ++line_number_;
  clean_line(line_number_);
  get(line_, line_number_, false, out);
  return *this;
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
    for (const char c : field) {
      const auto b = static_cast<unsigned char>(c);
      if (b == '"' && dialect_.quote_all) {
        buffer_ += "\"\"";
      } else if (b >= 0x20 && b != 0x7F) {
        buffer_ += c;
      } else if (b == '\t') {
        buffer_ += ' ';
      }
    }
    if (dialect_.quote_all) buffer_ += '"';
  }
  buffer_ += '\n';
  output_.write(buffer_.data(), static_cast<std::streamsize>(buffer_.size()));
}

}  // namespace sarnik::csv

namespace sarnik {

std::string field_or_empty(const std::vector<std::string>& record, std::size_t index) {
  return index < record.size() ? record[index] : std::string();
}

}  // namespace sarnik
