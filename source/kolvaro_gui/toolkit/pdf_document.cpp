/*
 * Writes a PDF file front to back, noting the byte offset at which each object begins so that the
 * cross-reference table can be written at the end. Page contents go out first, as a stream object
 * followed by an object holding its length. pdf_print() then adds the fonts, page objects, page
 * tree, outlines, catalogue and document information, whose numbers it works out from the count of
 * objects so far. The output is put in place once it has been written without error; a failure
 * there closes the document.
 */
#include "kolvaro_gui/toolkit/pdf_document.hpp"

#include <array>
#include <charconv>
#include <cmath>
#include <stdexcept>

#include "foundation/contract.hpp"
#include "foundation/md5.hpp"
#include "foundation/os_error.hpp"
#include "foundation/pdf_text_encoding.hpp"
#include "foundation/simple_date_time.hpp"

namespace sarnik {
namespace {

// Mixed into the file identifier, so that two documents made in the same
// microsecond by another program do not share it.
constexpr std::string_view identifier_constant = "Kolvaro - bogføring for små virksomheder";

std::string object_header(std::size_t n) { return std::to_string(n) + " 0 obj\n"; }

// The system's reason goes with the refusal (a name too long, no access, a
// full disk), so the user knows what to choose instead.
Staged_file open_staged(const std::filesystem::path& path) {
  try {
    return Staged_file(path);
  } catch (const Write_error& error) {
    throw std::runtime_error(with_danish_reason("Filen '" + path.string() + "' kunne ikke åbnes", error.code()));
  }
}

// An entry must be exactly 20 bytes, since readers find it by multiplying the object number. The
// digits are filled from the right: offset 1234 becomes 0000001234, and the rest adds ten bytes
// including the two-byte line end.
std::string xref_entry(std::uint64_t offset) {
  std::array<char, 10> digits{};
  for (auto it = digits.rbegin(); it != digits.rend(); ++it) {
    *it = static_cast<char>('0' + offset % 10);
    offset /= 10;
  }
  std::string entry(digits.data(), digits.size());
  entry += " 00000 n\r\n";
  return entry;
}

}  // namespace

// A sheet wider than it is high, and higher than 100 mm, gets the 20 mm margin at the top as well.
// A4 upright (210 by 297) leaves 181 by 279 mm for print; on its side it leaves 268 by 181. The
// print height reads top_mm, which must therefore be initialised before it.
Paper_format::Paper_format(double width, double height)
    : width_mm(width),
      height_mm(height),
      left_mm(20),
      top_mm(width > height && height > 100 ? 20 : 9),
      right_mm(9),
      bottom_mm(9),
      print_width_mm(width - 20 - 9),
      print_height_mm(height - top_mm - 9) {}

// An inch is 25.4 mm or 72 points, so 210 mm is about 595.276 points.
double mm_to_points(double mm) { return mm / 25.4 * 72; }
double points_to_mm(double points) { return points / 72 * 25.4; }

// Six significant digits are kept while the result has no exponent. 1234567 would come out as
// 1.23457e+06 and is written again as the whole number 1234567.
std::string pdf_number(double value) {
  std::array<char, 64> text{};
  auto [end, ec] = std::to_chars(text.data(), text.data() + text.size(), value, std::chars_format::general, 6);
  std::string_view general(text.data(), static_cast<std::size_t>(end - text.data()));
  if (ec == std::errc{} && general.find('e') == std::string_view::npos) return std::string(general);
  // PDF has no exponent form: tiny values become 0, huge ones whole numbers.
  if (std::fabs(value) < 1e-5) return "0";
  auto fixed = std::to_chars(text.data(), text.data() + text.size(), std::round(value), std::chars_format::fixed, 0);
  return std::string(text.data(), static_cast<std::size_t>(fixed.ptr - text.data()));
}

std::string escaped_string(std::string_view text) {
  for (char c : text)
    if (static_cast<unsigned char>(c) < 32) throw std::runtime_error("Teksten indeholder et styretegn, som ikke kan skrives i en PDF-fil");
  // The fonts are declared with WinAnsiEncoding, so the bytes must be in code page 1252. Escaping
  // follows the conversion and works on the final bytes: a(b) becomes a\(b\), as a bare
  // parenthesis could end the string early.
  const std::string bytes = utf_convert::utf8_to_cp1252(text);
  std::string out;
  out.reserve(bytes.size() + 8);
  for (char c : bytes) {
    if (c == '(' || c == ')' || c == '\\') out += '\\';
    out += c;
  }
  return out;
}

std::string pdf_hex_text(std::string_view text) {
  utf_convert::utf16_encoder encoder(utf_convert::utf16_encoder::big_endian, true);
  std::string bytes = utf_convert::utf8_to_utf16be_octets(encoder, text);
  // The byte order mark tells a PDF reader that the text is UTF-16, so even an empty text carries
  // it.
  if (bytes.empty()) bytes = "\xFE\xFF";
  // A text that stops inside a character gets U+FFFD in place of the unfinished one.
  if (encoder.in_sequence()) bytes += "\xFF\xFD";
  static constexpr char digits[] = "0123456789abcdef";
  std::string out;
  out.reserve(bytes.size() * 2);
  for (unsigned char b : bytes) {
    out += digits[b >> 4];
    out += digits[b & 0xF];
  }
  return out;
}

// --- Pdf_output_buffer

bool Pdf_output_buffer::drain() {
  const auto n = static_cast<std::size_t>(pptr() - pbase());
  if (n == 0) return true;
  // After a failed write the error is kept and no further write is tried, so the file does not
  // continue past a gap and the first cause stays available to check_output().
  if (file_ == nullptr || failure_) return false;
  try {
    file_->append(std::string_view(pbase(), n));
  } catch (const Write_error& e) {
    failure_ = e;
    return false;
  }
  // Bytes count as written once the append has succeeded; the offsets in the cross-reference table
  // depend on this count.
  written_ += n;
  reset_put_area();
  return true;
}

Pdf_output_buffer::int_type Pdf_output_buffer::overflow(int_type c) {
  if (!drain()) return traits_type::eof();
  // Called with end-of-file, this is just a request to empty the buffer; not_eof reports success
  // without storing a character.
  if (traits_type::eq_int_type(c, traits_type::eof())) return traits_type::not_eof(c);
  *pptr() = traits_type::to_char_type(c);
  pbump(1);
  return c;
}

// Fills the buffer piece by piece and drains it when full, so a text longer than the buffer is no
// special case. A short count on failure makes the stream go bad.
std::streamsize Pdf_output_buffer::xsputn(const char_type* s, std::streamsize n) {
  std::streamsize done = 0;
  while (done < n) {
    const std::streamsize room = epptr() - pptr();
    if (room == 0) {
      if (!drain()) return done;
      continue;
    }
    const std::streamsize take = std::min(room, n - done);
    traits_type::copy(pptr(), s + done, static_cast<std::size_t>(take));
    pbump(static_cast<int>(take));
    done += take;
  }
  return n;
}

int Pdf_output_buffer::sync() { return drain() ? 0 : -1; }

Pdf_output_buffer::pos_type Pdf_output_buffer::seekoff(off_type off, std::ios_base::seekdir dir,
                                                        std::ios_base::openmode which) {
  // Supports asking for the current output position and nothing else; the file is written in one
  // direction and cannot be repositioned.
  if (off == 0 && dir == std::ios_base::cur && (which & std::ios_base::out))
    return pos_type(static_cast<off_type>(position()));
  return pos_type(off_type(-1));
}

// --- Pdf_document

Pdf_document::Pdf_document(const std::filesystem::path& path, const Paper_format& paper)
    : path_(path), file_(open_staged(path)), buffer_(&*file_), out(&buffer_), paper_(paper) {
  static const std::array<std::pair<const char*, const char*>, 12> table = {{
      {"Courier", "F1"},
      {"Courier-Bold", "F1B"},
      {"Courier-Oblique", "F1O"},
      {"Courier-BoldOblique", "F1BO"},
      {"Helvetica", "F2"},
      {"Helvetica-Bold", "F2B"},
      {"Helvetica-Oblique", "F2O"},
      {"Helvetica-BoldOblique", "F2BO"},
      {"Times-Roman", "F3"},
      {"Times-Bold", "F3B"},
      {"Times-Italic", "F3O"},
      {"Times-BoldItalic", "F3BO"},
  }};
  // Fonts start as unused, with no object number. set_text_position() marks the ones it selects,
  // and pdf_print() numbers and writes just those.
  for (const auto& [base, resource] : table) fonts_[base] = Pdf_font{resource, 0, false};
  // Entry 0 belongs to the head of the free list. With it in place, the index in xref_ equals the
  // object number, and the first real object gets 1.
  xref_.push_back(0);
}

Pdf_document::~Pdf_document() { buffer_.detach(); }

void Pdf_document::close() {
  buffer_.detach();
  // Marks the stream bad, so that later output is ignored and check_output() throws.
  out.setstate(std::ios::badbit);
  file_.reset();
}

void Pdf_document::check_output() const {
  if (out.good()) return;
  // The stored write error is preferred because it carries the system's reason; the general text
  // covers a stream that went bad without one.
  if (buffer_.failure()) throw *buffer_.failure();
  throw std::runtime_error("Fejl ved skrivning af filen \"" + path_.string() + "\"");
}

// Takes the next free number and notes the offset. The position must be read right before the
// header is written, with no other output in between, or the table would point to the wrong byte.
std::string Pdf_document::begin_object(std::uint64_t offset) {
  const std::size_t n = xref_.size();
  xref_.push_back(offset);
  return object_header(n);
}

int Pdf_document::current_object() const {
  check_precondition(xref_.size() > 0, "current_object", "size() > 0");
  return static_cast<int>(xref_.size() - 1);
}

void Pdf_document::start() {
  if (!is_open()) return;
  if (started_) throw std::logic_error("Intern fejl: PDF-dokumentet er allerede begyndt");
  started_ = true;
  // The second line is a comment with bytes above 127, by which transfer programs recognise the
  // file as binary.
  out << "%PDF-1.4\n"
      << "%aæueåæøiæåæa\n";
  out << begin_object(position()) << "[/PDF /Text /ImageB /ImageC /ImageI]\n"
      << "endobj\n\n";
  // These numbers follow from the order of writing: the object above is the first, and the first
  // page's stream comes next.
  procset_object_ = 1;
  first_page_object_ = 2;
  check_output();
}

void Pdf_document::begin_stream() {
  if (stream_open_) end_stream();
  if (!started_) start();
  // Read before begin_object() takes it, so n is the stream's own number and n + 1 that of its
  // length, which is unknown until the stream ends. The first page is object 2 and refers to
  // object 3.
  const std::size_t n = xref_.size();
  out << begin_object(position()) << "<</Length " << n + 1 << " 0 R>>\n"
      << "stream\n";
  stream_start_ = position();
  stream_open_ = true;
  check_output();
}

void Pdf_document::end_stream() {
  if (!stream_open_) return;
  if (text_open) {
    out << "ET\n";
    text_open = false;
  }
  // Measured after the text block is closed but before the newline ahead of endstream, which is
  // not part of the content. The length object has to follow at once to receive the number already
  // promised to it.
  const std::uint64_t length = position() - stream_start_;
  out << "\n"
      << "endstream"
      << "\nendobj\n\n";
  out << begin_object(position()) << length << "\nendobj\n\n";
  stream_open_ = false;
  check_output();
}

void Pdf_document::set_text_position(double x, double y, const std::string& base_font, double size,
                                     double leading_factor) {
  // Looked up before anything is written, so an unknown font leaves the output untouched.
  const auto font = fonts_.find(base_font);
  if (font == fonts_.end())
    throw std::logic_error("Intern fejl: skrifttypen \"" + base_font + "\" findes ikke i PDF-filen");
  // Td moves relative to the current line start. A new text block resets that to the origin, which
  // makes x and y absolute positions on the page.
  if (text_open) {
    out << "ET\n";
    text_open = false;
  }
  if (!stream_open_) begin_stream();
  out << "BT\n"
      << "/" << font->second.resource_name << " " << pdf_number(size) << " Tf\n"
      << pdf_number(x) << " " << pdf_number(y) << " Td\n"
      << pdf_number(leading_factor * size) << " TL\n";
  font->second.used = true;
  text_open = true;
  check_output();
}

void Pdf_document::pdf_print() {
  if (!started_ || !is_open()) return;
  try {
    end_stream();
    // Counted before the fonts take numbers, and valid because a page uses exactly two objects.
    // After three pages xref_ has 8 entries, and (8 - 2) / 2 is 3.
    const std::size_t pages = (xref_.size() - static_cast<std::size_t>(first_page_object_)) / 2;

    std::vector<const Pdf_font*> used;
    for (auto& [base, font] : fonts_) {
      if (!font.used) continue;
      font.object_number = static_cast<int>(xref_.size());
      out << begin_object(position()) << "<<\n"
          << " /Type /Font\n"
          << " /Subtype /Type1\n"
          << " /Name /" << font.resource_name << "\n"
          << " /BaseFont /" << base << "\n"
          << " /Encoding /WinAnsiEncoding"
          << "\n"
          << ">>\n"
          << "endobj\n\n";
      used.push_back(&font);
    }

    const std::size_t first_page = xref_.size();
    // The pages name their parent before it exists, so its number is worked out in advance. With
    // three pages and one font, the font is 8, the pages 9 to 11, the tree 12, and outlines,
    // catalogue and information 13 to 15. An object added in between would shift these references.
    const std::size_t tree = first_page + pages;
    for (std::size_t i = 0; i < pages; ++i) {
      out << begin_object(position()) << "<<\n"
          << " /Type /Page\n"
          << " /Parent " << tree << " 0 R\n"
          << " /Contents " << static_cast<std::size_t>(first_page_object_) + 2 * i << " 0 R\n"
          << ">>\n"
          << "endobj\n\n";
    }

    // Paper size and fonts stand here once, and the pages inherit them from the tree.
    out << begin_object(position()) << "<<\n"
        << " /Type /Pages\n"
        << " /MediaBox [0 0 " << pdf_number(mm_to_points(paper_.width_mm)) << " "
        << pdf_number(mm_to_points(paper_.height_mm)) << "]\n"
        << " /Resources <<\n"
        << "  /ProcSet " << procset_object_ << " 0 R\n"
        << "  /Font <<\n";
    for (const Pdf_font* font : used)
      out << "   /" << font->resource_name << " " << font->object_number << " 0 R\n";
    out << "  >>\n"
        << " >>\n"
        << " /Kids [\n";
    for (std::size_t i = 0; i < pages; ++i) out << "  " << first_page + i << " 0 R\n";
    out << " ]\n"
        << " /Count " << pages << "\n"
        << ">>\n"
        << "endobj\n\n";

    out << begin_object(position()) << "<<\n"
        << " /Type /Outlines\n"
        << " /Count 0\n"
        << ">>\n"
        << "endobj\n\n";

    out << begin_object(position()) << "<<\n"
        << " /Type /Catalog\n"
        << " /Pages " << tree << " 0 R\n"
        << " /Outlines " << tree + 1 << " 0 R\n"
        << " /OpenAction [" << first_page << " 0 R /XYZ null null 0]\n"
        << " /Lang(da-DK)\n"
        << ">>\n"
        << "endobj\n\n";

    out << begin_object(position()) << "<<\n"
        << " /Creator <" << pdf_hex_text("Halmverk++ pdf printer") << ">\n"
        << " /CreationDate (" << pdf_date_now() << ")\n"
        << ">>\n"
        << "\nendobj\n\n";

    MD5Sum digest(utc_timestamp_text() + std::string(identifier_constant));
    const std::string id = digest.hexdigest();

    // Noted before the table is begun, since startxref must give the offset of the word xref
    // itself.
    const std::uint64_t xref_offset = position();
    const std::size_t size = xref_.size();
    out << "xref\n"
        << "0 " << size << "\n"
        << "0000000000 65535 f\r\n";
    for (std::size_t i = 1; i < size; ++i) out << xref_entry(xref_[i]);
    out << "trailer\n"
        << "<<\n"
        << " /Size " << size << "\n"
        << " /Root " << tree + 2 << " 0 R\n"
        << " /ID [<" << id << "> <" << id << ">]\n"
        << " /Info " << tree + 3 << " 0 R\n"
        << ">>\n"
        << "startxref\n"
        << xref_offset << "\n"
        << "%%EOF\n";
    // Brings the last buffered bytes to the file, so that a late write error is found before the
    // file is finished and put in place.
    out.flush();
    check_output();

    file_->finish();
    Staged_file* files[] = {&*file_};
    replace_files(files);
  } catch (...) {
    // Closed before the error goes on, so that the caller is not left with a half-written document
    // that still accepts output.
    close();
    throw;
  }
  buffer_.detach();
  file_.reset();
}

}  // namespace sarnik
