/*
 * Supplies what a change to a chart of accounts needs: charts read from a file or from another
 * book, the list of ERST numbers that differ, and the texts shown to the user. erst_updates
 * compares two charts and yields one ERST_update per account to change. The two ERST text
 * functions word such an entry, and with_erst_number builds the account that carries the new
 * number. The charts and accounts passed in are left as they are; the caller gets copies and
 * texts.
 */
#include "kolvaro_gui/books/chart_edits.hpp"

#include <fstream>
#include <optional>
#include <stdexcept>

#include "foundation/checksummed_file.hpp"
#include "foundation/regular_file.hpp"
#include "foundation/sentinel.hpp"
#include "foundation/utf_convert.hpp"
#include "kolvaro_engine/book_files.hpp"
#include "kolvaro_engine/book_owner.hpp"
#include "kolvaro_engine/layout_file.hpp"
#include "kolvaro_engine/lock_failure_text.hpp"

namespace sarnik {

const std::string closed_book_chart_text =
    "Dette regnskab er afsluttet.\nDu kan derfor ikke ændre i kontoplanen.\n\n"
    "Du - eller snarere din revisor - kan dog alligevel have behov for at gøre dette.\n"
    "I så fald skal du i \"Indstillinger\"->\"Midlertidige indstillinger\"\n"
    "sætte flueben ved \"Tillad posteringer i afsluttet regnskab\"\n";

std::string delete_account_question(const Account_description& account) {
  return "Bekræft sletning af konto\n" + account.number.to_string() + ", " + account.name;
}

Layout read_chart_file(const std::filesystem::path& path) {
  Regular_ifstream file(path);
  return read_layout(file);
}

Layout read_chart_of_book(const Kolvaro_user_files& user_files, const std::string& name) {
  std::optional<Book_owner> owner;
  try {
    // The optional lets the owner be built inside the try yet live until the function returns, so
    // the folder lock also covers the reading below. Only lock failures are reworded; other errors
    // pass through unchanged.
    owner.emplace(user_files, name);
  } catch (const Sentinel::lock_failed& e) {
    // Held: by another running copy, or by this one (the book open now).
    if (e.code() == Sentinel::lock_failed::held_elsewhere())
      throw std::runtime_error("Regnskabet '" + utf_convert::visible_form(name) + "' kunne ikke åbnes - det er i brug");
    throw std::runtime_error("Regnskabet '" + utf_convert::visible_form(name) + "' kunne ikke åbnes:\n" +
                             lock_failure_text(e));
  }
  fingerprint_protected_ifile file(chart_of_accounts_file_path(owner->get_folder()), std::ios::binary, false);
  return read_layout(file);
}

std::vector<ERST_update> erst_updates(const Layout& chart, const Layout& source) {
  std::vector<ERST_update> updates;
  for (const auto& [number, account] : chart) {
    if (!account.is_regular_account()) continue;
    const Account_description other = source.get(number);
    // A source account that is absent or has no ERST number is passed over, so an update can set
    // or replace a number but never clear one.
    if (!other.is_valid() || !other.erst_number().is_valid()) continue;
    // With 1510 in both charts nothing is listed; with 1510 here and 1520 in the source, the entry
    // carries 1520 as new_number.
    if (other.erst_number() == account.erst_number()) continue;
    updates.push_back({account, other.erst_number()});
  }
  return updates;
}

Account_description with_erst_number(const Account_description& account, ERST_account_number number) {
  // The account is rebuilt part by part, so a property that is not passed on here would be lost
  // when its ERST number changes.
  return Account_description(account.number, account.name, account.type, account.shortcuts, account.vat_code,
                             account.sum_from(), account.show_balance_in_daybook, number);
}

std::string erst_conflict_question(const ERST_update& update, const ERST_chart& erst) {
  // The current number is looked up too, so the question only makes sense for an update whose
  // asks() is true.
  return "Konto " + update.account.number.to_string() + ", " + update.account.name + ",\n" + " har ERST-konto " +
         erst.get(update.account.erst_number()).display_text() + "\n" + "Skal dette overskrives med ERST-konto\n" +
         erst.get(update.new_number).display_text() + "\n?";
}

std::string erst_update_failure_question(const ERST_update& update, const ERST_chart& erst,
                                         const std::string& error) {
  return "Fejl ved opdatering af konto " + update.account.number.to_string() + ", " + update.account.name +
         "\n med ERST-konto " + erst.get(update.new_number).display_text() + ":" + "\n" + error;
}

}  // namespace sarnik
