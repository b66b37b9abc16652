#pragma once
// The program's one CSV dialect: UTF-8, one record per line, fields split at a
// separator (';' in every file the program writes; readers also detect TAB and
// ','), a field either bare or in double quotes with inner quotes doubled.
// Readers are strict about encoding, control characters and quoting, and
// lenient about line ends, a byte-order mark, blanks around fields and
// overlong lines and fields. A record is a vector of UTF-8 fields, each at
// most 256 code points, without control bytes and trimmed of blanks and tabs;
// a file whose records are written again byte for byte may ask for some of
// its quoted fields whole (dialect::whole_fields).
#include <cstdint>
#include <functional>
#include <istream>
#include <memory>
#include <ostream>
#include <stdexcept>
#include <streambuf>
#include <string>
#include <string_view>
#include <vector>

namespace sarnik::csv {

// The longest line the reader takes whole, in code points; it cuts a longer
// one. A dialect may take longer lines (dialect::line_limit).
inline constexpr int line_limit = 4096;
// The longest field the reader gives, in code points; it cuts a longer one
// (but see dialect::whole_fields).
inline constexpr int field_limit = 256;

struct dialect {
  // The field separator; 0 asks the reader to detect it from the first line.
  char separator = ';';
  // Writer: put every non-empty field in double quotes. Readers ignore it.
  bool quote_all = true;
  // Reader: the fields (bit i for the field at index i) that, where a quote
  // opens them, are handed out as they stand between their quotes, neither
  // trimmed nor cut; only a control byte is still dropped. A bare field is
  // cleaned as any other. Writers ignore it.
  std::uint64_t whole_fields = 0;
  // Reader: the longest line taken whole, in code points; a longer one is
  // cut. Writers ignore it.
  int line_limit = csv::line_limit;
  // Reader: every line stands alone, as the rows of a settings file do. A
  // line that does not read (no UTF-8, a control character, quotes that do
  // not split), the first one too, makes read_record throw for it as it
  // comes, and the next call goes on with the next line. Without it the
  // constructor refuses a first line that is no UTF-8 or holds a control
  // character, and hands out one that does not split as an empty record.
  bool lines_apart = false;
};

// Reads records from a stream. Every failure is std::runtime_error with a
// Danish text naming the line:
//   "fejl ved åbning af filen", "fejl under læsning",
//   "Filen er i UTF-16 format (det, Microsoft kalder \"Unicode\"). Dette
//    understøttes ikke - brug venligst UTF-8", "Filen er ikke i utf8-format!",
//   "Uventet kontroltegn i filen, linje <n>: <hex>H",
//   "fejl ved læsning af data i csv-format, linje <n>:\n<position text>".
//
//   csv::reader reader(in, true, csv::dialect{0, true});
//   std::vector<std::string> record;
//   while (reader.read_record(record)) use(record);
class reader {
 public:
  // Reads and checks the first line and detects the separator when the
  // dialect's separator is 0 (';', TAB or ',', whichever splits the first line
  // into strictly more fields, earlier ones winning ties). The first line never
  // fails to split: a malformed one is an empty record (but see
  // dialect::lines_apart). With `first_line_is_header` the first line is never
  // handed out.
  reader(std::istream& input, bool first_line_is_header, dialect d);

  // Clears `out` and fills it with the next record. The stream's failure after
  // the call ends the caller's loop; the record of a last line without a line
  // end is delivered with the stream only at its end.
  reader& read_record(std::vector<std::string>& out);

  // True while the stream has not failed: the record just read is to be used.
  explicit operator bool() const { return !input_.fail(); }

  // The fields of the first line, as the reader split it (also when that line
  // is handed out as a record).
  const std::vector<std::string>& header() const { return first_record_; }

  // Whether the line of the record read last stands in the input exactly as
  // writer (';', quote_all) writes a record of `fields` fields holding the
  // record's texts (so that writing them again gives the same bytes):
  // nothing repaired, cleaned or cut on reading, no byte-order mark, every
  // non-empty field quoted, `fields` - 1 separators, one LF at its end.
  bool line_as_written(std::size_t fields) const;
  // The same for the first line, also once it was handed out.
  bool first_line_as_written(std::size_t fields) const;

  // The number of the line read last (1 after construction).
  int line_number() const { return line_number_; }
  // With dialect::lines_apart, the line read last as it stood in the input
  // (after a byte-order mark, without its LF): what a caller keeps of a line
  // that did not read. Empty otherwise.
  const std::string& line_as_it_stood() const { return line_as_it_stood_; }
  // The dialect in force, with the detected separator.
  dialect get_dialect() const { return dialect_; }

 private:
  bool get(std::string_view line, int line_number, bool quiet, std::vector<std::string>& fields);
  bool line_whole() const;
  bool clean_line(int line_number, bool whole);

  std::istream& input_;
  dialect dialect_;
  bool first_record_delivered_;
  int line_number_ = 1;
  std::vector<std::string> first_record_;
  std::string line_;  // reused for every line
  std::string line_as_it_stood_;
  // With lines_apart, why the first line did not read: told when it is
  // handed out.
  std::string first_line_error_;
  // How the line read last, and the first line, stand beside the writer's form.
  bool as_written_ = false;
  std::size_t separators_ = 0;
  bool first_as_written_ = false;
  std::size_t first_separators_ = 0;
};

// A failed read of the source of limited_lines: "fejl under læsning".
struct read_error : std::runtime_error {
  read_error() : std::runtime_error("fejl under læsning") {}
};

// The lines of a file chosen for import, handed on one at a time (to a
// reader): a line longer than line_limit code points, or than four bytes
// each, its line end not counted, is refused the moment it is seen, as
// "fejl ved læsning af data i csv-format, linje <n>:\nlinjen er længere end
// 4096 tegn". So a file of any size is read once, in memory of about one
// line. `on_line`, when given, sees every line with its line end (the last
// line may have none) and its number (the first is 1) before anyone reads
// from it; what it throws ends the reading. This stream passes on what is
// thrown while it reads (its exceptions include badbit), so a reader stops
// with that error; a failed read of `source` is read_error.
class limited_lines : public std::istream {
 public:
  using Line_check = std::function<void(std::string_view line, int number)>;
  explicit limited_lines(std::istream& source, Line_check on_line = {});
  ~limited_lines() override;
  limited_lines(const limited_lines&) = delete;
  limited_lines& operator=(const limited_lines&) = delete;

 private:
  class buffer;
  std::unique_ptr<buffer> buffer_;
};

// Writes records to a stream, each ended by one LF. Fields are written as
// given, but a TAB becomes a blank and other control bytes and 0x7F are
// dropped; with quote_all each non-empty field is quoted and its double quotes
// doubled; an empty field writes nothing. Reports nothing: the stream's state
// tells the caller whether the writing succeeded.
class writer {
 public:
  // Writes `header` as the first record unless it is empty.
  // Precondition: d.separator != 0.
  writer(std::ostream& output, const std::vector<std::string>& header, dialect d);
  void write_record(const std::vector<std::string>& fields);

 private:
  std::ostream& output_;
  dialect dialect_;
  std::string buffer_;  // reused for every record
};

// The fields as a reader gives them back once a writer (';', quote_all) wrote
// them: a TAB made a blank, other control bytes dropped, each field trimmed
// and cut to 256 code points. A record kept in memory in this form is the one
// the file gives back. A record of empty fields may come back empty.
std::vector<std::string> read_back(const std::vector<std::string>& fields);
// One field as a reader gives it back once a writer (';', quote_all) wrote
// it: a TAB made a blank, other control bytes dropped, a sequence that is no
// UTF-8 replaced by U+FFFD (a reader refuses or repairs the line holding it),
// trimmed and cut to 256 code points. A text stored in this form is the one
// the file gives back, whichever dialect reads it.
std::string read_back_field(std::string_view field);

}  // namespace sarnik::csv

namespace sarnik {

// The field at `index`, or an empty text when the record is shorter.
std::string field_or_empty(const std::vector<std::string>& record, std::size_t index);

}  // namespace sarnik
