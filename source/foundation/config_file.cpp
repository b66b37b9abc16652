/*
 * Reads INI-like text into a map of sections and answers lookups from it; values stay text until a
 * number is asked for. Parsing gathers the entries of one section in a local block, which moves
 * into sections_ at the next heading or at the end of the input. A looked-up entry carries its
 * line number, so that a bad number can be reported with its place.
 */
#include "foundation/config_file.hpp"

#include <charconv>
#include <stdexcept>

#include "foundation/line_tokenizer.hpp"
#include "foundation/os_error.hpp"
#include "foundation/regular_file.hpp"
#include "foundation/utf_convert.hpp"

namespace sarnik {
namespace {

constexpr int limit = 256;

// Like the standard stream extraction of an unsigned number, but a minus sign
// is refused rather than wrapped round to a huge value.
std::uint64_t whole_unsigned(std::string_view text) {
  std::size_t i = 0;
  while (i < text.size() && (text[i] == ' ' || text[i] == '\t' || text[i] == '\n' || text[i] == '\r' ||
                             text[i] == '\f' || text[i] == '\v'))
    ++i;
  if (i < text.size() && text[i] == '+') ++i;
  std::uint64_t value = 0;
  const char* first = text.data() + i;
  const char* last = text.data() + text.size();
  // from_chars skips neither blanks nor '+', hence the steps above, and for an unsigned type it
  // refuses '-'. Since parsing must reach the end, " +42" gives 42 while "42 " and "+-5" throw, as
  // does a number too big for 64 bits.
  const auto [end, error] = std::from_chars(first, last, value, 10);
  if (first == last || error != std::errc() || end != last) throw std::runtime_error("ugyldig");
  return value;
}

}  // namespace

std::uint64_t Config_entry::as_integer() const {
  try {
    return whole_unsigned(value);
  } catch (const std::exception& error) {
    if (line > 0)
      throw std::runtime_error("fejl i [" + section + "], \"" + key + "\" linje " + std::to_string(line) +
                               ", værdi \"" + value + "\": " + user_error_text(error));
    throw std::runtime_error("Fejl i defaultværdien \"" + value + "\" for [" + section + "], \"" + key +
                             "\": " + user_error_text(error));
  }
}

Config_file::Config_file(std::string name, char separator) : name_(std::move(name)), separator_(separator) {}

Config_file::Config_file(const std::filesystem::path& path) : name_(path.string()), separator_('=') {
  Regular_ifstream input(path);
  // Without this check a file that cannot be opened would parse as an empty configuration, and
  // lookups would quietly give their defaults.
  input.require_open("Kunne ikke åbne filen \"" + path.string() + "\"");
  parse(input);
}

void Config_file::parse(std::istream& input) {
  std::string current_name;
  std::map<std::string, std::pair<int, std::string>> block;
  // Replaces the entries of an earlier section with the same name instead of merging them. A
  // moved-from map has unspecified content, hence the clear().
  auto store = [&] {
    Config_section& section = sections_[current_name];
    section.separator = separator_;
    section.name = current_name;
    section.entries = std::move(block);
    block.clear();
  };

  std::string line;
  int number = 0;
  while (std::getline(input, line)) {
    ++number;
    const std::string s = utf_convert::sanitize(line, limit);
    if (s.empty() || s.front() == '#') continue;
    if (s.front() == '[') {
      if (s.back() != ']' || s.size() < 2)
        throw std::runtime_error("konfigurationsfil \"" + name_ + "\", linje " + std::to_string(number) +
                                 ": forventede afsluttende ']'");
      // Must come before current_name changes, or the finished block would land under the new
      // heading.
      store();
      current_name = utf_convert::sanitize(std::string_view(s).substr(1, s.size() - 2), limit);
      continue;
    }
    // Splits the raw line, because s was cut to the limit as a whole, key and value together.
    Line_tokenizer tokens(line);
    std::string key = tokens.next_token(separator_);
    if (key.empty()) continue;
    block[std::move(key)] = {number, tokens.next_token('\0')};
  }
  store();
}

Config_entry Config_file::lookup(const std::string& section, const std::string& key,
                                 const std::string& default_value) const {
  if (const auto s = sections_.find(section); s != sections_.end()) {
    if (const auto e = s->second.entries.find(key); e != s->second.entries.end())
      return Config_entry{section, key, e->second.first, e->second.second};
  }
  return Config_entry{section, key, 0, default_value};
}

}  // namespace sarnik
