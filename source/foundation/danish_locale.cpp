/*
 * Case conversion takes a short path for pure ASCII and otherwise repairs the UTF-8 and asks the
 * calling thread's cached locale. The number texts never consult that locale: they format plainly
 * and put in the Danish comma or points by hand.
 */
#include "foundation/danish_locale.hpp"

#include <boost/locale/conversion.hpp>
#include <boost/locale/generator.hpp>
#include <boost/locale/localization_backend.hpp>
#include <sstream>

#include "foundation/utf_convert.hpp"

namespace sarnik {
namespace {

std::locale make_danish_locale() {
  std::locale result;  // a copy of the global locale, kept if all else fails
  try {
    // Only the ICU backend gives the right Danish case mapping and collation
    // on a machine without a Danish system locale.
    boost::locale::localization_backend_manager manager =
        boost::locale::localization_backend_manager::global();
    manager.select("icu");
    boost::locale::generator generator(manager);
    try {
      result = generator(std::string(danish_locale_name));
    } catch (const std::exception&) {
      result = generator("");
    }
  } catch (...) {
  }
  return result;
}

bool is_ascii(std::string_view text) {
  for (const char c : text)
    if (static_cast<unsigned char>(c) >= 0x80) return false;
  return true;
}

enum class Case { upper, lower };

std::string convert_case(std::string_view text, Case to) {
  // ASCII letters map alike in every locale; most keys are plain ASCII.
  if (is_ascii(text)) {
    std::string out(text);
    for (char& c : out) {
      if (to == Case::upper && c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
      if (to == Case::lower && c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    }
    return out;
  }
  const std::string valid = utf_convert::repair_utf8(text, utf_convert::no_limit);
  const std::locale locale = danish_locale();
  // The fallback copy of the global locale may lack Boost's converter facet, and the conversion
  // would then throw std::bad_cast; the repaired text goes back with its case unchanged.
  if (!std::has_facet<boost::locale::converter<char>>(locale)) return valid;
  return to == Case::upper ? boost::locale::to_upper(valid, locale) : boost::locale::to_lower(valid, locale);
}

}  // namespace

std::locale danish_locale() {
  // Since the maker catches everything, this initialisation completes at the first call, so a
  // fallback is not retried later in the thread.
  thread_local const std::locale locale = make_danish_locale();
  return locale;
}

std::string to_upper(std::string_view text) { return convert_case(text, Case::upper); }

std::string to_lower(std::string_view text) { return convert_case(text, Case::lower); }

std::string dafloat(double x) {
  std::ostringstream os;
  // The search below relies on '.' as the decimal point and on ungrouped digits, whatever the
  // global locale is.
  os.imbue(std::locale::classic());
  os << x;
  std::string text = os.str();
  const std::size_t point = text.find('.');
  if (point != std::string::npos) {
    if (point + 1 == text.size())
      text.pop_back();
    else
      text[point] = ',';
  }
  return text;
}

std::string megabytes_text(std::uintmax_t bytes, bool round_up) {
  constexpr std::uintmax_t mega = 1024 * 1024;
  // Adding one after the division cannot overflow, unlike adding to bytes first: 1,048,577 bytes
  // give 2 rounded up, 1 rounded down.
  const std::string digits = std::to_string(bytes / mega + (round_up && bytes % mega != 0 ? 1 : 0));
  std::string text;
  for (std::size_t i = 0; i < digits.size(); ++i) {
    // A point goes in where a multiple of three digits remains: "3073" has three left at i = 1,
    // giving "3.073"; i > 0 keeps "307" from starting with one.
    if (i > 0 && (digits.size() - i) % 3 == 0) text += '.';
    text += digits[i];
  }
  return text + " MB";
}

}  // namespace sarnik
