#pragma once
// The invoice's template texts and their small language. A template is a
// UTF-8 file whose line breaks carry no meaning: white space collapses to one
// blank, and the two characters "\n" end an output line. Inside a line,
// "<name>" is replaced by the value of `name`, and a section
// "<??name!!>...<!!name??>" keeps its content only when `name` has a
// non-empty value. A missing name never fails: its placeholder stays as
// written and its sections go.
#include <cstddef>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace sarnik {

// Names and values of one document's print data, names in byte order.
using Template_variables = std::map<std::string, std::string>;

// The lines of a template's content: collapsed (runs of blanks, TABs, CRs
// and LFs become one blank, other control bytes are dropped, the ends are
// trimmed) and cut at every "\n" mark, each piece trimmed of blanks and TABs.
// An empty piece is an empty line; a mark at the very end adds no line; empty
// content gives none.
std::vector<std::string> template_lines(std::string_view content);

// template_lines of a file's whole content. Throws std::runtime_error
// "Filen '<path>' kunne ikke åbnes" when the file cannot be read.
std::vector<std::string> read_template_file(const std::filesystem::path& path);

// The six templates of the installation's template folder, each read with
// read_template_file; the first that cannot be read ends construction with
// its error.
struct Invoice_template_texts {
  explicit Invoice_template_texts(const std::filesystem::path& folder);

  std::vector<std::string> top_text;             // toptekst.txt, every page
  std::vector<std::string> address;              // adresse.txt, page 1
  std::vector<std::string> issuer;               // udsteder.txt, page 1
  std::vector<std::string> payment_by_transfer;  // betaling_overf.txt
  std::vector<std::string> payment_by_fik;       // betaling_fik.txt
  std::vector<std::string> bottom_text;          // bundtekst.txt, every page
};

// Where the first conditional section of a line lies. Without an opening tag
// `start` is empty; without a closing tag `closing` and `length` are.
struct Template_section {
  std::optional<std::size_t> start;    // of "<??"
  std::size_t opening_length = 0;      // "<??", the name and "!!>"
  std::optional<std::size_t> closing;  // of "<!!name??>", searched after the opening tag
  std::size_t closing_length = 0;
  std::optional<std::size_t> length;   // from the opening tag's start to the closing tag's end
  std::string name;                    // may be empty and hold anything, blanks included
};

Template_section find_section(std::string_view line);

// Resolves sections until none is left: a name with a non-empty value loses
// its two tags and keeps its content; any other section goes whole (to the
// end of the line when it has no closing tag).
std::string resolve_sections(std::string line, const Template_variables& variables);

// Replaces the first occurrence of "<name>" of every variable, in name order;
// later occurrences and unknown names stay as written.
std::string substitute_placeholders(std::string line, const Template_variables& variables);

// A template's output lines: sections resolved, then placeholders replaced. A
// line that becomes empty only by losing its sections is dropped; a line that
// was empty, or whose placeholders are all empty, stays as an empty line.
std::vector<std::string> process_template_lines(const std::vector<std::string>& lines,
                                                const Template_variables& variables);

// The text cut at every "\n" mark, nothing trimmed; an empty text gives no
// lines and a mark at the very end adds none.
std::vector<std::string> split_at_line_marks(std::string_view text);

}  // namespace sarnik
