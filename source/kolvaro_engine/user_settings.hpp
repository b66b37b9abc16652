#pragma once
// The user settings (indstillinger.csv): the text size and the folders last
// chosen in the file and folder choosers, as key/value rows. The operations on
// them are members of Kolvaro_user_files; here are the keys and the number
// forms of the text size.
#include <string>
#include <string_view>

namespace sarnik {

// The keys of indstillinger.csv. Every key but zoom_setting holds a folder.
inline constexpr std::string_view zoom_setting = "zoom";
inline constexpr std::string_view pdf_output_setting = "pdf_udskrift";
inline constexpr std::string_view automatic_backup_setting = "autokopi";
inline constexpr std::string_view backup_setting = "backup";
inline constexpr std::string_view restore_setting = "restore";
inline constexpr std::string_view invoice_copy_setting = "kopi_faktura";
inline constexpr std::string_view voucher_copy_setting = "kopi_bilag";
inline constexpr std::string_view voucher_read_setting = "læs_bilag";
inline constexpr std::string_view post_close_entries_setting = "skriv_kladdeposter";

// The decimal number in `text` (sanitised; a comma or a point before the
// decimals; an exponent allowed); -1 when the whole text is not one finite
// number. A negative number comes back as it is: callers take every negative
// result as "no valid number". Never throws.
double parse_non_negative_double(std::string_view text);

// Six significant digits with a decimal comma, no trailing separator (1.2
// gives "1,2", 1.0 gives "1"); empty text for a negative number or none.
std::string non_negative_double_to_text(double x);

}  // namespace sarnik
