// Arbitrary bytes as posteringer.csv and bogførte_kladdeposter.csv. A damaged
// file must end in an error text, never in a crash, a sanitizer report or the
// fatal path (an unbalanced date run included); a journal that reads must
// write, read back and write again to the same bytes.
#include <cstdint>
#include <cstdlib>
#include <exception>
#include <sstream>
#include <string>

#include "kolvaro_engine/journal.hpp"
#include "kolvaro_engine/journal_file.hpp"
#include "kolvaro_engine/journaled_daybook_entry.hpp"
#include "kolvaro_engine/layout.hpp"

namespace {

using namespace sarnik;

const Layout& chart() {
  static const Layout layout = [] {
    Layout l;
    const struct {
      int number;
      Account_type type;
      int sum_from;
    } accounts[] = {{1000, Account_type::income, 0},    {1100, Account_type::expense, 0},
                    {1999, Account_type::sum_income, 1000}, {2000, Account_type::text, 0},
                    {5000, Account_type::asset, 0},     {6000, Account_type::liability, 0}};
    for (const auto& a : accounts)
      l.add_account(Account_description(Account_number{a.number}, "Konto " + std::to_string(a.number), a.type,
                                        std::string{}, "-",
                                        a.sum_from ? Account_number{a.sum_from} : Account_number{}, false,
                                        ERST_account_number{}));
    return l;
  }();
  return layout;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string bytes(reinterpret_cast<const char*>(data), size);
  const Simple_date first(2024, 1, 1);
  const Simple_date last(2024, 12, 31);
  for (int version : {1, 4}) {
    std::istringstream in(bytes);
    Journal journal;
    try {
      journal = read_journal(in, chart(), first, last, version);
    } catch (const std::exception&) {
      continue;
    }
    std::ostringstream out;
    write_journal(out, journal);
    std::istringstream again(out.str());
    // Written amounts carry the sign as held, so they read back as version 4,
    // and what was written once is written again byte for byte. (The
    // journals themselves may differ where the file cannot tell: "F0" and ""
    // are both an invalid voucher key, one of the invoice kind.)
    const Journal back = read_journal(again, chart(), first, last, 4);
    std::ostringstream written_again;
    write_journal(written_again, back);
    if (written_again.str() != out.str() || back.size() != journal.size()) std::abort();
  }
  std::istringstream in(bytes);
  std::vector<Journaled_daybook_entry> posted;
  try {
    read_journaled_daybook_entries(in, posted);
  } catch (const std::exception&) {
  }
  return 0;
}
