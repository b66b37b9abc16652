/*
 * Reads the invoice's template files and turns their lines into finished text. read_template_file
 * passes a file's content to template_lines; process_template_lines later takes those lines
 * together with a document's variables, resolves the conditional sections first and fills in
 * placeholders second. Sections are therefore judged on the template's own text, before any value
 * has been inserted. split_at_line_marks cuts other text at the same mark but leaves its white
 * space alone.
 */
#include "kolvaro_gui/debtors/invoice_templates.hpp"

#include <fstream>
#include <iterator>
#include <stdexcept>
#include <system_error>

#include "foundation/regular_file.hpp"
#include "foundation/utf_convert.hpp"

namespace sarnik {
namespace {

constexpr std::string_view line_mark = "\\n";

[[noreturn]] void cannot_open(const std::filesystem::path& path) {
  throw std::runtime_error("Filen '" + path.string() + "' kunne ikke åbnes");
}

}  // namespace

std::vector<std::string> template_lines(std::string_view content) {
  const std::string text = utf_convert::collapse_whitespace(content);
  // Must outlive the loop, since rest is a view into it. Collapsing first turns real line breaks
  // into blanks, so only the written marks cut: "A \n\n B" gives "A", an empty line and "B".
  std::string_view rest = text;
  std::vector<std::string> lines;
  while (!rest.empty()) {
    const auto mark = rest.find(line_mark);
    if (mark == std::string_view::npos) {
      lines.push_back(utf_convert::trim(rest));
      break;
    }
    lines.push_back(utf_convert::trim(rest.substr(0, mark)));
    rest.remove_prefix(mark + line_mark.size());
  }
  return lines;
}

std::vector<std::string> read_template_file(const std::filesystem::path& path) {
  std::error_code ec;
  // Some systems let a directory be opened as a file, so it is refused beforehand. With ec a
  // missing path does not throw here but fails at the open below, with the same message.
  if (std::filesystem::is_directory(path, ec)) cannot_open(path);
  Regular_ifstream in(path);
  if (!in) cannot_open(path);
  const std::string content{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  if (in.bad()) cannot_open(path);
  return template_lines(content);
}

// Members are initialised in declaration order, which decides whose error is reported when several
// files are missing. Both payment texts are required, whichever one a document uses.
Invoice_template_texts::Invoice_template_texts(const std::filesystem::path& folder)
    : top_text(read_template_file(folder / "toptekst.txt")),
      address(read_template_file(folder / "adresse.txt")),
      issuer(read_template_file(folder / "udsteder.txt")),
      payment_by_transfer(read_template_file(folder / "betaling_overf.txt")),
      payment_by_fik(read_template_file(folder / "betaling_fik.txt")),
      bottom_text(read_template_file(folder / "bundtekst.txt")) {}

Template_section find_section(std::string_view line) {
  Template_section section;
  if (line.size() < 3) return section;
  const auto start = line.find("<?\?");
  if (start == std::string_view::npos) return section;
  const auto end_of_name = line.find("!!>", start + 3);
  // An opening without "!!>" is no section: start stays empty and the text remains as written.
  if (end_of_name == std::string_view::npos) return section;
  section.start = start;
  section.name = std::string(line.substr(start + 3, end_of_name - start - 3));
  section.opening_length = end_of_name + 3 - start;
  const std::string closing_tag = "<!!" + section.name + "?\?>";
  const auto closing = line.find(closing_tag, start + section.opening_length);
  if (closing != std::string_view::npos) {
    section.closing = closing;
    section.closing_length = closing_tag.size();
    section.length = closing + closing_tag.size() - start;
  }
  return section;
}

std::string resolve_sections(std::string line, const Template_variables& variables) {
  // Each pass erases at least an opening tag, so the line shrinks and the loop ends. Nested
  // sections are met after their outer one is resolved, or vanish with it.
  for (Template_section s = find_section(line); s.start; s = find_section(line)) {
    const auto value = variables.find(s.name);
    if (value != variables.end() && !value->second.empty()) {
      // The closing tag goes first because it lies further back; erasing the opening tag before it
      // would shift its position.
      if (s.closing) line.erase(*s.closing, s.closing_length);
      line.erase(*s.start, s.opening_length);
    } else if (s.length) {
      line.erase(*s.start, *s.length);
    } else {
      line.erase(*s.start);
    }
  }
  return line;
}

std::string substitute_placeholders(std::string line, const Template_variables& variables) {
  for (const auto& [name, value] : variables) {
    // The brackets are part of the search, so the variable "art" does not match inside
    // "<artikel>".
    const std::string placeholder = "<" + name + ">";
    const auto at = line.find(placeholder);
    if (at != std::string::npos) line.replace(at, placeholder.size(), value);
  }
  return line;
}

std::vector<std::string> process_template_lines(const std::vector<std::string>& lines,
                                                const Template_variables& variables) {
  std::vector<std::string> output;
  for (const std::string& line : lines) {
    std::string resolved = resolve_sections(line, variables);
    // Tested before placeholders are filled: a line holding only a dropped section disappears,
    // while "<kundeadr4>" with an empty value still leaves a blank line. Even one blank outside
    // the section keeps the line.
    if (resolved.empty() && !line.empty()) continue;
    output.push_back(substitute_placeholders(std::move(resolved), variables));
  }
  return output;
}

std::vector<std::string> split_at_line_marks(std::string_view text) {
  std::vector<std::string> lines;
  while (!text.empty()) {
    const auto mark = text.find(line_mark);
    if (mark == std::string_view::npos) {
      lines.emplace_back(text);
      break;
    }
    lines.emplace_back(text.substr(0, mark));
    text.remove_prefix(mark + line_mark.size());
  }
  return lines;
}

}  // namespace sarnik
