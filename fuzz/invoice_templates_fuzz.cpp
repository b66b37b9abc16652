// Arbitrary bytes as an invoice template and its print data: reading and
// processing always end, never crash, and leave what the language promises:
// clean trimmed lines, no section left in a resolved line, and line marks
// that cut a text into pieces that join back to it.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "kolvaro_gui/debtors/invoice_templates.hpp"

namespace {

using namespace sarnik;

void require(bool condition) {
  if (!condition) std::abort();
}

bool blank_or_tab(char c) { return c == ' ' || c == '\t'; }

}  // namespace

// Input: template bytes, then after a NUL byte the print data as lines of
// "name=value" separated by LF.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  const auto split = input.find('\0');
  const std::string_view content = input.substr(0, split);
  Template_variables variables;
  if (split != std::string_view::npos) {
    std::string_view rest = input.substr(split + 1);
    while (!rest.empty()) {
      const auto end = rest.find('\n');
      const std::string_view line = rest.substr(0, end);
      const auto equals = line.find('=');
      variables[std::string(line.substr(0, equals))] =
          equals == std::string_view::npos ? std::string() : std::string(line.substr(equals + 1));
      if (end == std::string_view::npos) break;
      rest.remove_prefix(end + 1);
    }
  }

  const auto lines = template_lines(content);
  for (const std::string& line : lines) {
    for (char c : line) require(static_cast<unsigned char>(c) >= 32 && c != 127);
    require(line.empty() || (!blank_or_tab(line.front()) && !blank_or_tab(line.back())));
    require(find_section(resolve_sections(line, variables)).start == std::nullopt);
  }
  require(process_template_lines(lines, variables).size() <= lines.size());

  const auto pieces = split_at_line_marks(content);
  std::string joined;
  for (std::size_t i = 0; i < pieces.size(); ++i) joined += (i == 0 ? "" : "\\n") + pieces[i];
  if (content.ends_with("\\n")) joined += "\\n";
  require(joined == content);
  return 0;
}
