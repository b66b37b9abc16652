#pragma once
// The program's own PDF 1.4 writer: text pages set in the twelve standard
// Type 1 fonts (Courier, Helvetica and Times in four styles), a
// cross-reference table and a trailer. Page content goes to the file as it is
// produced; the shared objects follow when the document is printed.
//
// The file is written the safe way: everything goes to a temporary file beside
// the chosen one, which replaces it only when the whole document is written
// and made durable. Until then, and after any failure, the chosen file keeps
// its old content (or stays missing). Toolkit-free.
#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <ostream>
#include <streambuf>
#include <string>
#include <string_view>
#include <vector>

#include "foundation/safe_write.hpp"

namespace sarnik {

// Page geometry in millimetres. Margins: left 20, right and bottom 9, top 9,
// or 20 when the paper lies in landscape (wider than high, and higher than
// 100 mm).
struct Paper_format {
  Paper_format(double width, double height);

  double width_mm;
  double height_mm;
  double left_mm;
  double top_mm;
  double right_mm;
  double bottom_mm;
  double print_width_mm;
  double print_height_mm;
};

double mm_to_points(double mm);
double points_to_mm(double points);

// A number as the file writes it: the shortest of six significant digits
// without trailing zeros (595.2755905511812 gives "595.276"), never in
// exponent form.
std::string pdf_number(double value);

// The text as a PDF string body: Windows-1252 bytes ('?' for a character
// without one) with '(', ')' and '\' escaped. Throws std::runtime_error
// "Teksten indeholder et styretegn, som ikke kan skrives i en PDF-fil" for a
// byte below 32.
std::string escaped_string(std::string_view text);

// The text as a PDF hexadecimal string: FE FF and the UTF-16 big-endian code
// units (FF FD for a sequence cut off at the end), two lower-case digits a
// byte.
std::string pdf_hex_text(std::string_view text);

struct Pdf_font {
  std::string resource_name;
  int object_number = 0;
  bool used = false;
};

// The output of a document: a buffer in front of the staged file that counts
// the bytes written. A write failure turns the stream bad and is kept.
class Pdf_output_buffer : public std::streambuf {
 public:
  explicit Pdf_output_buffer(Staged_file* file) : file_(file), space_(1 << 16) { reset_put_area(); }
  Pdf_output_buffer(const Pdf_output_buffer&) = delete;
  Pdf_output_buffer& operator=(const Pdf_output_buffer&) = delete;
  // Bytes written so far, the buffered ones included.
  std::uint64_t position() const { return written_ + static_cast<std::uint64_t>(pptr() - pbase()); }
  // The write failure, if one occurred.
  const std::optional<Write_error>& failure() const { return failure_; }
  void detach() { file_ = nullptr; }

 protected:
  int_type overflow(int_type c) override;
  std::streamsize xsputn(const char_type* s, std::streamsize n) override;
  int sync() override;
  pos_type seekoff(off_type off, std::ios_base::seekdir dir, std::ios_base::openmode which) override;

 private:
  bool drain();
  void reset_put_area() { setp(space_.data(), space_.data() + space_.size()); }

  Staged_file* file_;
  std::vector<char> space_;
  std::uint64_t written_ = 0;
  std::optional<Write_error> failure_;
};

class Pdf_document {
 public:
  // Prepares the document for `path` on `paper`; no byte is written yet.
  // Throws std::runtime_error "Filen '<path>' kunne ikke åbnes:\n<reason>" when the file
  // cannot be created.
  Pdf_document(const std::filesystem::path& path, const Paper_format& paper);
  Pdf_document(const Pdf_document&) = delete;
  Pdf_document& operator=(const Pdf_document&) = delete;
  // Without pdf_print the chosen file stays as it was.
  ~Pdf_document();

  // Whether the document can still be written (made, neither printed nor
  // closed).
  bool is_open() const { return file_.has_value(); }
  // Abandons the document; the chosen file stays as it was.
  void close();

  // Writes the header and the procedure-set object. Nothing while the
  // document is not open. Throws std::logic_error "Intern fejl:
  // PDF-dokumentet er allerede begyndt" when called again.
  void start();
  // Adds the cross-reference entry of an object at `offset` and returns
  // "<N> 0 obj\n", N being the new object's number.
  std::string begin_object(std::uint64_t offset);
  // The number of the last object begun. Precondition: one was begun.
  int current_object() const;
  // Starts a page content stream (ending an open one; starting the document
  // first when needed).
  void begin_stream();
  // Ends the open content stream, if any, and writes its length object.
  void end_stream();
  // Opens a text object at (x, y) points in the named base font; text lines
  // then follow as "(" + escaped_string + ")'\n", each one leading further
  // down. Throws std::logic_error "Intern fejl: skrifttypen \"<name>\" findes
  // ikke i PDF-filen" for a name outside the font table.
  void set_text_position(double x, double y, const std::string& base_font, double size, double leading_factor);
  // Writes fonts, pages, page tree, outline, catalogue, information, the
  // cross-reference table and the trailer, and puts the file in the chosen
  // file's place. Nothing when the document was not started. Throws
  // Write_error when the file cannot be written or replaced.
  void pdf_print();
  // Throws the kept write failure when the output stream went bad.
  void check_output() const;

  // The current position in the file.
  std::uint64_t position() const { return buffer_.position(); }
  const Paper_format& paper() const { return paper_; }
  const std::map<std::string, Pdf_font>& fonts() const { return fonts_; }

 private:
  std::filesystem::path path_;
  std::optional<Staged_file> file_;
  Pdf_output_buffer buffer_;

 public:
  // The content of the open text object goes here (see set_text_position);
  // a client may end the object itself with "ET\n" and text_open = false.
  std::ostream out;
  bool text_open = false;

 private:
  std::map<std::string, Pdf_font> fonts_;
  std::vector<std::uint64_t> xref_;  // offsets; entry 0 is the free entry
  Paper_format paper_;
  bool started_ = false;
  bool stream_open_ = false;
  int procset_object_ = 0;
  int first_page_object_ = 0;
  std::uint64_t stream_start_ = 0;
};

}  // namespace sarnik
