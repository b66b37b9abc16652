#include "kolvaro_engine/user_settings.hpp"

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <stdexcept>
#include <string>
#include <system_error>
#include <utility>

#include "foundation/checksummed_file.hpp"
#include "foundation/danish_locale.hpp"
#include "foundation/file_system.hpp"
#include "foundation/key_value_file.hpp"
#include "foundation/logging.hpp"
#include "foundation/os_error.hpp"
#include "foundation/quoting.hpp"
#include "foundation/utf_convert.hpp"
#include "kolvaro_engine/user_files.hpp"

namespace sarnik {
namespace {

constexpr double no_number = -1.0;
constexpr double default_zoom = 1.0;
constexpr double smallest_zoom = 0.5;

bool is_digit(char c) { return c >= '0' && c <= '9'; }

enum class Folder_look { folder, absent, unknown };

// What is at a folder setting's path, links followed. Only a look that finds
// nothing of the name, or finds something that is no folder, tells that the
// folder is not there; any other failure of the look (no access to a folder
// above it, a failing drive, a loop of links) leaves it the user's choice,
// to be told by whatever then uses it.
Folder_look look_at(const std::filesystem::path& folder) {
  struct stat status {};
  if (file_system().status(folder, status, true) == 0)
    return S_ISDIR(status.st_mode) ? Folder_look::folder : Folder_look::absent;
  const std::error_code error(errno, std::generic_category());
  if (error == std::errc::no_such_file_or_directory || error == std::errc::not_a_directory) return Folder_look::absent;
  logging::log_warning() << "the folder \"" << folder.string() << "\" could not be looked at: " << error.message();
  return Folder_look::unknown;
}

// The text a folder setting stores for `folder`: its absolute form, or empty
// text when the folder is not there.
std::string folder_setting_value(const std::filesystem::path& folder) {
  if (folder.empty() || look_at(folder) == Folder_look::absent) return {};
  return std::filesystem::absolute(folder).string();
}

// Why the folder setting `key` cannot hold `value` (an absolute path) so that
// indstillinger.csv gives it back as it is, in Danish with what to do: a
// control character or a sequence that is no UTF-8 in its names, or a path
// longer than a line of the file takes (the text says how long it may be).
// Empty when it can, and for the empty value.
std::string folder_setting_refusal(const std::string& key, const std::string& value) {
  if (value.empty() || reads_back_whole(key, value)) return {};
  if (!utf_convert::is_storable_name(value))
    return "Navnet på den valgte mappe, " + in_visible_quotes(value) +
           ", indeholder tegn (fx et linjeskift eller en tabulator), som Kolvaro ikke kan gemme i sine "
           "indstillinger.\nOmdøb mappen, eller vælg en anden mappe.";
  // The record "key";"value" is one line of the settings file, every quote
  // in the value doubled.
  const auto code_points = [](std::string_view text) { return static_cast<int>(utf_convert::ucs_length(text)); };
  const int quotes = static_cast<int>(std::count(value.begin(), value.end(), '"'));
  const int longest = whole_form_line_limit - code_points(key) - 5 - quotes;
  return "Stien til den valgte mappe er for lang: den er på " + std::to_string(code_points(value)) +
         " tegn, og Kolvaro kan højst gemme en sti på " + std::to_string(longest) +
         " tegn.\nVælg en mappe med en kortere sti.";
}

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
    store_setting(std::string(zoom_setting), dafloat(x));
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
    return look_at(folder) == Folder_look::absent ? std::filesystem::path() : folder;
  } catch (...) {
    return {};
  }
}

void Kolvaro_user_files::set_folder_setting(const std::string& key, const std::filesystem::path& folder) {
  try {
    std::string value = folder_setting_value(folder);
    if (!folder_setting_refusal(key, value).empty()) {
      // Stored, it would be read back as another folder, or would cost the
      // settings after it: a chooser starts elsewhere next time.
      logging::log_warning() << "folder setting \"" << key << "\" not kept: \"" << value << "\" does not read back";
      value.clear();
    }
    store_setting(key, std::move(value));
    save_settings();
  } catch (...) {
    // The folder is only a convenience for the next chooser.
  }
}

void Kolvaro_user_files::choose_folder_setting(const std::string& key, const std::filesystem::path& folder) {
  const std::string value = folder_setting_value(folder);
  const std::string refusal = folder_setting_refusal(key, value);
  if (!refusal.empty()) throw std::runtime_error(refusal);
  store_setting(key, value);
  save_settings();
}

void Kolvaro_user_files::store_setting(const std::string& key, std::string value) {
  if (!value.empty()) std::erase_if(unread_settings, [&](const Unread_row& row) { return row.key == key; });
  settings[key] = std::move(value);
}

void Kolvaro_user_files::save_settings() const {
  const auto lock = Sentinel::lock(settings_file, settings_lock_attempts);
  const std::string failure = "Kunne ikke opdatere fil med indstillinger";
  try {
    fingerprint_protected_ofile out(settings_file);
    if (!out.is_open()) throw std::runtime_error(failure);
    write_key_value_file(out, settings, unread_settings);
    out.close();
  } catch (const std::exception& e) {
    if (e.what() == failure) throw;
    throw std::runtime_error(failure + ": " + user_error_text(e));
  }
}

}  // namespace sarnik
