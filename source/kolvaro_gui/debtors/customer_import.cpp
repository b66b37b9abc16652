#include "kolvaro_gui/debtors/customer_import.hpp"

#include <algorithm>
#include <array>
#include <optional>
#include <sstream>
#include <stdexcept>
#include <string_view>

#include "foundation/csv.hpp"
#include "foundation/logging.hpp"
#include "foundation/regular_file.hpp"
#include "foundation/utf_convert.hpp"
#include "foundation/uuid.hpp"

namespace sarnik {

const char* const customer_import_format_text =
    "Filen skal være en csv-fil i utf-8 kodning, og kolonnerne indlæses som følger:\nA  genvej\nB  navn\n"
    "C  email\nD  telefon\nE  adresse 1\nF  adresse 2\nG  adresse 3\nH  adresse 4\nI  cvr\nJ  note 1\n"
    "K  note 2\nØverste linje overspringes (overskrift)";

namespace {

// The columns as the format text names them.
constexpr std::array<const char*, 11> column_names{"genvej",    "navn",      "email",     "telefon",
                                                   "adresse 1", "adresse 2", "adresse 3", "adresse 4",
                                                   "cvr",       "note 1",    "note 2"};

bool is_control_byte(char c) {
  const auto b = static_cast<unsigned char>(c);
  return b < 0x20 && b != '\t';
}

// The separator the CSV reader takes from the first line.
char detected_separator(std::string_view first_line) {
  std::string probe(first_line);
  for (char& c : probe)
    if (is_control_byte(c)) c = ' ';
  std::istringstream in(probe);
  return csv::reader(in, true, csv::dialect{0, true}).get_dialect().separator;
}

// The spreadsheet's name of the column (A, B, ..., Z, AA, ...), and the
// field's name where the format text gives one.
std::string column_text(std::size_t index) {
  std::string letters;
  for (std::size_t n = index + 1; n > 0; n = (n - 1) / 26) letters.insert(letters.begin(), char('A' + (n - 1) % 26));
  if (index < column_names.size()) letters += std::string(" (") + column_names[index] + ")";
  return letters;
}

// A spreadsheet saves its CSV in its own code page unless told otherwise, and
// control bytes cannot be seen in one: the user is told where the file is
// wrong and how to mend it, each line before the reader sees it.
class Line_text_check {
 public:
  void operator()(std::string_view line, int number) {
    if (number == 1) {
      // The reader tells of UTF-16 itself.
      utf16_ = line.starts_with("\xFE\xFF") || line.starts_with("\xFF\xFE");
      if (line.starts_with("\xEF\xBB\xBF")) line.remove_prefix(3);
    }
    if (utf16_) return;
    while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) line.remove_suffix(1);
    if (number == 1) first_line_ = line;
    if (!utf_convert::is_valid_utf8(line))
      throw std::runtime_error("Filen er ikke i utf8-format: linje " + std::to_string(number) +
                               " indeholder tegn, der ikke er utf-8.\nGem filen som \"CSV UTF-8\" i regnearket, "
                               "og indlæs den igen.");
    std::size_t at = 0;
    while (at < line.size() && !is_control_byte(line[at])) ++at;
    if (at == line.size()) return;
    const char separator = detected_separator(first_line_);
    std::size_t field = 0;
    bool quoted = false;
    for (std::size_t i = 0; i < at; ++i) {
      if (line[i] == '"') quoted = !quoted;
      if (line[i] == separator && !quoted) ++field;
    }
    static const char digits[] = "0123456789ABCDEF";
    const auto b = static_cast<unsigned char>(line[at]);
    throw std::runtime_error("Linje " + std::to_string(number) + ", kolonne " + column_text(field) +
                             ": Uventet kontroltegn " + digits[b >> 4] + digits[b & 0x0F] +
                             "H.\nRet feltet i regnearket, og gem filen igen.");
  }

 private:
  bool utf16_ = false;
  std::string first_line_;
};

// Each TAB of `line` (a line without its line end) that stands inside a
// field made a blank: every TAB unless the file's separator is the TAB, else
// those between the quotes of a quoted field. Walked as the reader splits
// the line; a line it refuses is refused at the same place, since nothing
// moves.
void tabs_in_fields_as_blanks(std::string& line, char separator) {
  if (separator != '\t') {
    std::replace(line.begin(), line.end(), '\t', ' ');
    return;
  }
  std::size_t i = 0;
  const std::size_t n = line.size();
  while (i < n) {
    if (line[i] != '"') {
      // A bare field runs to the next separator.
      while (i < n && line[i] != separator) ++i;
      ++i;
      continue;
    }
    // A quoted field: its doubled quotes are quotes, its TABs text.
    for (++i; i < n; ++i) {
      if (line[i] == '\t') {
        line[i] = ' ';
      } else if (line[i] == '"') {
        if (i + 1 < n && line[i + 1] == '"') {
          ++i;
        } else {
          ++i;
          break;
        }
      }
    }
    while (i < n && line[i] != separator) ++i;
    ++i;
  }
}

// The lines of `source` as the CSV reader is to split them: the first (the
// heading, never read) as it stands, which also gives the separator; in every
// other line a TAB inside a field made a blank. A spreadsheet cell holds a
// TAB pasted from elsewhere, and it stands for a blank there: dropped by the
// reader, "Hansen<TAB>Byg ApS" would come in as "HansenByg ApS", beside the
// "Hansen Byg ApS" it shows like. What `source` throws passes on.
class Tabs_as_blanks final : public std::istream {
 public:
  explicit Tabs_as_blanks(std::istream& source) : std::istream(nullptr), buffer_(source) {
    init(&buffer_);
    exceptions(std::ios_base::badbit);
  }

 private:
  class Buffer final : public std::streambuf {
   public:
    explicit Buffer(std::istream& source) : source_(source) {}

   protected:
    int_type underflow() override {
      if (gptr() < egptr()) return traits_type::to_int_type(*gptr());
      line_.clear();
      if (!std::getline(source_, line_)) return traits_type::eof();
      if (first_) {
        first_ = false;
        heading_ = line_;
        if (heading_.starts_with("\xEF\xBB\xBF")) heading_.erase(0, 3);
        while (!heading_.empty() && heading_.back() == '\r') heading_.pop_back();
      } else if (line_.find('\t') != std::string::npos) {
        // The separator is looked for only here: a heading the reader
        // refuses (UTF-16) is refused by the reader in its own words.
        if (!separator_) separator_ = detected_separator(heading_);
        tabs_in_fields_as_blanks(line_, *separator_);
      }
      // getline stops at the end of the input only when no LF ended the line.
      if (!source_.eof()) line_.push_back('\n');
      setg(line_.data(), line_.data(), line_.data() + line_.size());
      return traits_type::to_int_type(*gptr());
    }

   private:
    std::istream& source_;
    std::string line_;
    bool first_ = true;
    std::string heading_;
    std::optional<char> separator_;
  };

  Buffer buffer_;
};

bool all_blank(const std::vector<std::string>& record) {
  for (const std::string& field : record)
    if (!utf_convert::is_blank(field)) return false;
  return true;
}

}  // namespace

Customer_import read_customer_import(std::istream& in, const Customers& existing) try {
  // Read once, a line at a time: a file of any size takes memory for its
  // customers only.
  csv::limited_lines text(in, Line_text_check());
  Tabs_as_blanks lines(text);
  csv::reader reader(lines, true, csv::dialect{0, true});
  // The book's customers and those read so far, as one register: a line is
  // judged against both by the register's own rule.
  Customers all = existing;
  std::vector<Customer> accepted;
  std::ostringstream problems;
  int line = 2;
  std::vector<std::string> record;
  while (reader.read_record(record)) {
    // A line of blanks or bare separators is what a spreadsheet leaves below
    // its last row.
    if (all_blank(record)) {
      logging::log_debug() << "line " << line << " empty";
      ++line;
      continue;
    }
    logging::log_debug() << "line " << line << " not empty";
    try {
      Customer customer;
      customer.internal_uuid = new_uuid_string();
      customer.shortcut = field_or_empty(record, 0);
      customer.name = field_or_empty(record, 1);
      customer.email = field_or_empty(record, 2);
      customer.phone = field_or_empty(record, 3);
      customer.address1 = field_or_empty(record, 4);
      customer.address2 = field_or_empty(record, 5);
      customer.address3 = field_or_empty(record, 6);
      customer.address4 = field_or_empty(record, 7);
      customer.cvr = field_or_empty(record, 8);
      customer.note1 = field_or_empty(record, 9);
      customer.note2 = field_or_empty(record, 10);
      const std::string taken = all.taken_text(customer);
      if (!taken.empty()) {
        problems << "Linje " << line << ": Kunde med navn eller genvej '" << taken << "' findes allerede\n"
                 << "- posten overspringes\n";
      } else {
        // A name of no-break spaces is as empty to the reader as one of
        // blanks, which the register refuses.
        if (utf_convert::is_blank(customer.name)) customer.name.clear();
        if (utf_convert::is_blank(customer.shortcut)) customer.shortcut.clear();
        all.add_or_update(customer, false);
        accepted.push_back(all.get(customer.internal_uuid));
      }
    } catch (const std::exception& e) {
      logging::log_debug() << "line " << line << ": " << e.what();
      throw std::runtime_error("Linje " + std::to_string(line) + ": " + e.what());
    }
    ++line;
  }
  logging::log_debug() << "no more fields";
  std::sort(accepted.begin(), accepted.end());
  return Customer_import{std::move(accepted), problems.str()};
} catch (const csv::read_error&) {
  throw std::runtime_error("Fejl ved læsning af filen");
}

Customer_import read_customer_import(const std::filesystem::path& path, const Customers& existing) {
  Regular_ifstream in(path);
  in.require_open("Filen kunne ikke åbnes");
  return read_customer_import(in, existing);
}

}  // namespace sarnik
