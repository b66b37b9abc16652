#pragma once
// Small INI-like texts: lines of a key and a value split at a separator,
// grouped under section headings in square brackets, with '#' comment lines.
// Keys and section names are exact byte strings (case matters); keys, values
// and section names are cleaned (control characters dropped, cut to 256 code
// points, trimmed).
#include <cstdint>
#include <filesystem>
#include <istream>
#include <map>
#include <string>
#include <utility>

namespace sarnik {

// One looked-up entry; `line` is 0 when the default was used.
struct Config_entry {
  std::string section;
  std::string key;
  int line = 0;
  std::string value;

  // The value as an unsigned decimal number: optional leading blanks, an
  // optional '+', then digits to the end. Throws std::runtime_error
  //   "fejl i [<section>], \"<key>\" linje <n>, værdi \"<value>\": ugyldig"
  // or, for a default,
  //   "Fejl i defaultværdien \"<value>\" for [<section>], \"<key>\": ugyldig".
  std::uint64_t as_integer() const;
};

struct Config_section {
  char separator = '=';
  std::string name;
  // key -> {line number counted from 1, value}
  std::map<std::string, std::pair<int, std::string>> entries;
};

class Config_file {
 public:
  // Reads the file at `path` with separator '='. Throws std::runtime_error
  // "Kunne ikke åbne filen \"<path>\"" or the errors of parse().
  explicit Config_file(const std::filesystem::path& path);
  // An empty file named `name` (used in error texts), to be filled by parse().
  Config_file(std::string name, char separator);

  // Reads every line of `input` (the last one also without a line end).
  // Lines before the first heading belong to the section with the empty name;
  // a later line with the same key wins; a heading seen again drops what was
  // read under it before. A line whose key is empty is ignored. Throws
  // std::runtime_error
  //   "konfigurationsfil \"<name>\", linje <n>: forventede afsluttende ']'"
  // for a heading without its closing bracket; the file is unusable then.
  void parse(std::istream& input);

  // The entry, or {section, key, 0, default_value} when it is absent. Never
  // fails.
  Config_entry lookup(const std::string& section, const std::string& key, const std::string& default_value) const;

  const std::string& name() const { return name_; }
  char separator() const { return separator_; }
  const std::map<std::string, Config_section>& sections() const { return sections_; }

 private:
  std::string name_;
  char separator_;
  std::map<std::string, Config_section> sections_;
};

}  // namespace sarnik
