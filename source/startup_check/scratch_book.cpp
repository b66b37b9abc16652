/*
 * Builds a small book environment from tables compiled into the program, parsed by read_layout and
 * read_vat_codes through string streams. Constructing a Post_scratch_setting picks a fresh folder,
 * sets up installation and user files on it and parses the tables. create_book then makes a book
 * from these parts, and open_book opens one again by its name alone.
 */
#include "startup_check/scratch_book.hpp"

#include <sstream>

#include "foundation/contract.hpp"
#include "foundation/simple_date.hpp"
#include "foundation/uuid.hpp"
#include "kolvaro_engine/layout_file.hpp"
#include "kolvaro_engine/temporary_directory.hpp"

namespace sarnik {

// Head and tail are macros so that adjacent literals join at compile time; the two charts share
// every row except the one put between them.
#define CHART_HEAD                              \
  "konto\tnavn\ttype\tgenvej\tmoms\tsumfra\tvis\n" \
  "5\ttekst;,æø\tt\t\t\t\t\n"                  \
  "1000\tsalg1\ti\to\tS\t\t\n"                  \
  "1001\tsalg-å\ti\tå\tS\t\t\n"
#define CHART_TAIL                        \
  "1996\tsum omsæt\tsi\t\t\t10\t\n"         \
  "7400\tsmå\tu\ts\tK\t\t\n"                \
  "7995\tsum kontor\tsu\t\t\t5700\t\n"      \
  "9200\trest\tu\tr\tKK\t\t\n"              \
  "56000\tdebitorer\ta\t\t\t\tx\n"          \
  "58000\tbank\ta\tb\t\t\tx\n"              \
  "58995\tsum3\tsa\t\t\t54999\t\n"          \
  "86000\tsalgsmoms\tp\t\t\t\t\n"           \
  "86200\tkøbsmoms\tp\t\t\t\t\n"            \
  "86900\tmomsafregning\tp\t\t\t\t\n"       \
  "99999\tbalancekontrol\tsk\t\t\t1\tx\n"

constexpr std::string_view daybook_chart = CHART_HEAD CHART_TAIL;
constexpr std::string_view book_chart = CHART_HEAD "1002\tsletmig\ti\t\tS\t\t\n" CHART_TAIL;
// Sizes are in bytes, so æ, ø and å count two each. The extra row for 1002 is 20 bytes, 354 + 20 =
// 374; a changed row or source encoding stops the build until the numbers are adjusted.
static_assert(daybook_chart.size() == 354 && book_chart.size() == 374);
const std::string_view post_daybook_chart_text = daybook_chart;
const std::string_view post_book_chart_text = book_chart;

#undef CHART_HEAD
#undef CHART_TAIL

// Fields are separated by semicolons here, by tabs in the charts.
constexpr std::string_view vat_codes =
    "momskode;momskonto;gyldig fra;procentsats;fradragsfaktor;kommentar\n"
    "K;købsmoms;1992-01-01;25;1;købsmoms\n"
    "S;salgsmoms;1992-01-01;25;1;salgsmoms\n"
    "KH;købsmoms;1992-01-01;25;0.5;købsmoms, halvt fradrag\n"
    "KK;købsmoms;1992-01-01;25;0.25;købsmoms, kvart fradrag ('restaurantmoms')\n";
static_assert(vat_codes.size() == 275);
const std::string_view post_vat_code_text = vat_codes;

namespace {

constexpr std::string_view dummy_version = "dummyversionstring";
constexpr std::string_view dummy_short_version = "dummyshortversionstring";

// Only composes a path and creates nothing; the new uuid keeps settings made in the same run
// apart.
std::filesystem::path new_scratch_folder() {
  PRECONDITION(!temporary_directory().empty());
  return temporary_directory() / new_uuid_string();
}

Layout chart_from_text(std::string_view text) {
  std::istringstream in{std::string(text)};
  return read_layout(in);
}

Vat_codes vat_codes_from_text(std::string_view text) {
  std::istringstream in{std::string(text)};
  return read_vat_codes(in);
}

}  // namespace

// Members are initialised in the order the class declares them: the unsynced layer comes first and
// so covers all file work here, and folder_ is ready before the two objects built on it.
Post_scratch_setting::Post_scratch_setting(const std::string& program_path, std::string_view chart_text)
    : folder_(new_scratch_folder()),
      installation_files_(std::filesystem::path(program_path), folder_, std::string(dummy_version),
                          std::string(dummy_short_version)),
      user_files_(folder_, std::string(dummy_version), std::string(dummy_short_version)),
      chart_(chart_from_text(chart_text)),
      vat_codes_(vat_codes_from_text(post_vat_code_text)) {}

// Reads general_settings and temporary_settings as they stand at the call, so a group sets them
// beforehand.
Book Post_scratch_setting::create_book(const std::string& name) {
  return Book::create_new_book(user_files_, general_settings, temporary_settings, name, Simple_date("13.12.23"),
                               Simple_date("1.4.25"), chart_, vat_codes_, {}, Customers(), {}, Invoices(),
                               Debtor_accounting_data{}, {});
}

Book Post_scratch_setting::open_book(const std::string& name) {
  return Book::open_existing_book(user_files_, general_settings, temporary_settings, name);
}

}  // namespace sarnik
