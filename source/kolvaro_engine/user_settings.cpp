#include "kolvaro_engine/user_settings.hpp"

#include <charconv>
#include <cmath>
#include <stdexcept>
#include <string>

#include "foundation/checksummed_file.hpp"
#include "foundation/danish_locale.hpp"
#include "foundation/key_value_file.hpp"
#include "foundation/os_error.hpp"
#include "foundation/utf_convert.hpp"
#include "kolvaro_engine/user_files.hpp"

namespace sarnik {
namespace {

constexpr double no_number = -1.0;
constexpr double default_zoom = 1.0;
constexpr double smallest_zoom = 0.5;

bool is_digit(char c) { return c >= '0' && c <= '9'; }

}  // namespace

double parse_non_negative_double(std::string_view text) {
  std::string number = utf_convert::sanitize(text, 256);
  for (char& c : number) {
    if (c == ',') c = '.';
  }
  std::size_t start = 0;
  if (!number.empty() && number[0] == '+') start = 1;  // from_chars takes only '-'
  const std::size_t mantissa = start + (start < number.size() && number[start] == '-');
  // Only digits and a point may begin the number: no "inf", "nan" or hex.
  if (mantissa >= number.size() || !(is_digit(number[mantissa]) || number[mantissa] == '.')) return no_number;
  if (start == 1 && mantissa != start) return no_number;  // "+-1"
  double value = no_number;
  const char* first = number.data() + start;
  const char* last = number.data() + number.size();
  const auto [end, error] = std::from_chars(first, last, value, std::chars_format::general);
  if (error != std::errc() || end != last || !std::isfinite(value)) return no_number;
  return value;
}

std::string non_negative_double_to_text(double x) {
  if (!(x >= 0.0)) return {};
  return dafloat(x);
}

double Kolvaro_user_files::get_zoom() const {
  try {
    const auto it = settings.find(std::string(zoom_setting));
    const double zoom = it == settings.end() ? no_number : parse_non_negative_double(it->second);
    return zoom > smallest_zoom ? zoom : default_zoom;
  } catch (...) {
    return default_zoom;
  }
}

void Kolvaro_user_files::set_zoom(double x) {
  if (!std::isfinite(x) || x < smallest_zoom) x = default_zoom;
  try {
    settings[std::string(zoom_setting)] = dafloat(x);
    save_settings();
  } catch (...) {
    // A lost text size is no reason to stop the user; it holds for this run.
  }
}

std::filesystem::path Kolvaro_user_files::get_folder_setting(const std::string& key) const {
  try {
    const auto it = settings.find(key);
    if (it == settings.end() || it->second.empty()) return {};
    std::filesystem::path folder(it->second);
    std::error_code error;
    return std::filesystem::is_directory(folder, error) ? folder : std::filesystem::path();
  } catch (...) {
    return {};
  }
}

void Kolvaro_user_files::set_folder_setting(const std::string& key, const std::filesystem::path& folder) {
  try {
    std::string value;
    std::error_code error;
    if (!folder.empty() && std::filesystem::is_directory(folder, error)) {
      const auto absolute = std::filesystem::absolute(folder, error);
      if (!error) value = absolute.string();
    }
    settings[key] = value;
    save_settings();
  } catch (...) {
    // The folder is only a convenience for the next chooser.
  }
}

void Kolvaro_user_files::save_settings() const {
  const auto lock = Sentinel::lock(settings_file, settings_lock_attempts);
  const std::string failure = "Kunne ikke opdatere fil med indstillinger";
  try {
    fingerprint_protected_ofile out(settings_file);
    if (!out.is_open()) throw std::runtime_error(failure);
    write_key_value_file(out, settings);
    out.close();
  } catch (const std::exception& e) {
    if (e.what() == failure) throw;
    throw std::runtime_error(failure + ": " + user_error_text(e));
  }
}

}  // namespace sarnik
