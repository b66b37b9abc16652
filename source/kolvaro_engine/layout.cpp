/*
 * Keeps a chart of accounts and its name index in step, and turns typed text into accounts. Two
 * maps hold the state: descriptions by number, and the register_key form of names and shortcuts
 * mapped to the owner's number. Text lookups go through number_of, which tries digits, then the
 * index, then plain parsing. add_account and update_account finish their tests before they change
 * either map, and erase_account takes an account's keys out along with it. The check for names
 * that are numbers stands apart from these changes and has to be called separately.
 */
#include "kolvaro_engine/layout.hpp"

#include <set>
#include <stdexcept>

#include "foundation/contract.hpp"
#include "kolvaro_engine/invoice_number.hpp"
#include "kolvaro_engine/register_key.hpp"

namespace sarnik {
namespace {

[[noreturn]] void name_taken(std::string_view text, Account_number number) {
  throw std::runtime_error("Navnet \"" + std::string(text) + "\" er allerede brugt til konto " +
                           number.to_string());
}

// The account number of a text of digits alone (blanks and tabs around it
// ignored), else invalid.
Account_number digits_alone(std::string_view text) {
  const std::size_t first = text.find_first_not_of(" \t");
  if (first == std::string_view::npos) return {};
  const std::size_t last = text.find_last_not_of(" \t");
  const std::string_view digits = text.substr(first, last - first + 1);
  for (char c : digits)
    if (c < '0' || c > '9') return {};
  return Account_number{digits};
}

// Refuses the first name or shortcut of digits alone in `chart` that is the
// number of another of its accounts, among those `judged(owner, number)`
// picks.
template <class Judged>
void refuse_names_that_are_numbers(const Layout& chart, const Judged& judged) {
  // The walk follows key order and the first hit throws, so one call reports one clash. An account
  // may bear its own number, and digits that are no account's number pass: in a chart of 1000 and
  // 2000, account 1000 may have the shortcut "1000" or "3000", but "2000" is refused.
  for (const auto& [key, owner] : chart.name_to_account) {
    const Account_number number = digits_alone(key);
    if (!number.is_valid() || number == owner || !chart.account_descriptions.contains(number)) continue;
    if (!judged(owner, number)) continue;
    // The index does not tell names from shortcuts, so the owner's name is keyed again to choose
    // the word for the message. Both at() calls need their account in the chart; for the owner
    // this rests on the index naming only accounts that exist.
    const bool is_name = register_key(chart.account_descriptions.at(owner).name) == key;
    throw std::runtime_error("Konto " + owner.to_string() + " kan ikke have " + (is_name ? "navnet" : "genvejen") +
                             " \"" + key + "\", som er nummeret på konto " +
                             chart.account_descriptions.at(number).display_text() +
                             ".\nEt navn eller en genvej af cifre alene må ikke være en anden kontos nummer:\n"
                             "indtastet betyder cifrene altid kontoen med det nummer.");
  }
}

}  // namespace

Account_description Layout::get(Account_number number) const {
  if (!number.is_valid()) return {};
  auto it = account_descriptions.find(number);
  return it == account_descriptions.end() ? Account_description{} : it->second;
}

Account_description Layout::get(const Account_or_invoice_number& key) const {
  if (!key.is_account()) return {};
  return get(key.account());
}

Account_description Layout::get(std::string_view text) const { return get(number_of(text)); }

Account_number Layout::number_of(std::string_view text) const {
  // Numbers before names: a name could otherwise take an account's number
  // over and send a posting to the wrong account.
  const Account_number typed = digits_alone(text);
  // Digits the chart lacks fall through to the names: a shortcut "4000" on account 1000 finds 1000
  // until an account 4000 is added, and from then on finds 4000.
  if (typed.is_valid() && account_descriptions.contains(typed)) return typed;
  const Account_number by_name = number_by_name(text);
  if (by_name.is_valid()) return by_name;
  return Account_number{std::string(text)};
}

Account_or_invoice_number Layout::lookup(std::string_view text, bool invoices_allowed) const {
  if (invoices_allowed && starts_as_invoice_number(text))
    return Account_or_invoice_number{Invoice_number{std::string(text)}};
  // Goes through get and not number_of alone, so a number the chart lacks comes out invalid here,
  // where number_of would hand it back.
  return Account_or_invoice_number{get(text).number};
}

Account_number Layout::number_by_name(std::string_view text) const {
  auto it = name_to_account.find(register_key(text));
  return it == name_to_account.end() ? Account_number{} : it->second;
}

Account_number Layout::next_regular_account(Account_number number) const {
  // upper_bound starts strictly above the number, which need not itself be in the chart.
  for (auto it = account_descriptions.upper_bound(number); it != account_descriptions.end(); ++it) {
    if (it->second.is_regular_account()) return it->first;
  }
  return {};
}

Account_number Layout::previous_regular_account(Account_number number) const {
  // lower_bound gives the first account not below the number, so stepping back before the test
  // keeps the search strictly below it: with regular accounts 1000 and 3000, both 3000 and 2000
  // give 1000. The loop's test against begin() keeps the step from running off the front.
  auto it = account_descriptions.lower_bound(number);
  while (it != account_descriptions.begin()) {
    --it;
    if (it->second.is_regular_account()) return it->first;
  }
  return {};
}

// Relies on a default Account_number sorting below the number of every account.
Account_number Layout::first_regular_account() const { return next_regular_account({}); }

Account_number Layout::last_regular_account() const {
  for (auto it = account_descriptions.rbegin(); it != account_descriptions.rend(); ++it) {
    if (it->second.is_regular_account()) return it->first;
  }
  return {};
}

Account_number Layout::previous_account_number(Account_number number) const {
  auto it = account_descriptions.lower_bound(number);
  if (it == account_descriptions.begin()) return {};
  return std::prev(it)->first;
}

void Layout::check_name_free(std::string_view text) const {
  if (text.empty()) return;
  auto it = name_to_account.find(register_key(text));
  if (it != name_to_account.end()) name_taken(text, it->second);
}

void Layout::add_name(std::string_view text, Account_number number) {
  if (!number.is_valid()) throw std::runtime_error("Intern fejl: ugyldigt kontonummer");
  check_name_free(text);
  std::string key = register_key(text);
  if (!key.empty()) name_to_account.emplace(std::move(key), number);
}

// Erases the key whoever owns it, so a caller must know that the key belongs to the account at
// hand.
void Layout::erase_name(std::string_view text) { name_to_account.erase(register_key(text)); }

void Layout::check_own_keys_distinct(const Account_description& account) {
  // The index cannot show a clash within one description whose keys are not entered yet, so they
  // are collected here. Empty keys are passed over, as they are not indexed and may occur more
  // than once.
  std::set<std::string> seen;
  auto note = [&](const std::string& text) {
    std::string key = register_key(text);
    if (key.empty()) return;
    if (!seen.insert(std::move(key)).second) name_taken(text, account.number);
  };
  note(account.name);
  for (const std::string& s : account.shortcuts) note(s);
}

const Account_description& Layout::add_account(const Account_description& new_account) {
  PRECONDITION(new_account.is_valid());
  if (account_descriptions.contains(new_account.number))
    throw std::runtime_error("Konto " + new_account.number.to_string() +
                             " findes allerede i kontoplanen");
  if (!new_account.is_text_account()) {
    // add_name tests each text again, but without this first round a refusal at the second
    // shortcut would leave the name and the first shortcut indexed for an account that was never
    // stored.
    check_name_free(new_account.name);
    for (const std::string& s : new_account.shortcuts) check_name_free(s);
    check_own_keys_distinct(new_account);
    add_name(new_account.name, new_account.number);
    for (const std::string& s : new_account.shortcuts) add_name(s, new_account.number);
  }
  // The returned reference holds until this account is erased, since std::map does not move its
  // elements.
  return account_descriptions.emplace(new_account.number, new_account).first->second;
}

void Layout::update_account(const Account_description& updated_account) {
  PRECONDITION(updated_account.is_valid());
  auto old = account_descriptions.find(updated_account.number);
  PRECONDITION(old != account_descriptions.end());
  const Account_description& before = old->second;
  const Account_number number = updated_account.number;
  // A text account has no keys in the index, so coming from Tekst every new
  // text must be checked and indexed as if it were new.
  const bool was_indexed = !before.is_text_account();
  const bool will_be_indexed = !updated_account.is_text_account();

  if (will_be_indexed) {
    // An unchanged name skips the test, because its own key in the index would refuse it.
    if (!was_indexed || updated_account.name != before.name) check_name_free(updated_account.name);
    for (const std::string& s : updated_account.shortcuts) {
      // A key this account already holds is accepted, so shortcuts can stay, change places or take
      // over the key of the old name. A text used twice within the new description is caught by
      // check_own_keys_distinct below.
      auto it = name_to_account.find(register_key(s));
      if (it != name_to_account.end() && !(it->second == number)) name_taken(s, it->second);
    }
    check_own_keys_distinct(updated_account);
  }

  // Every test has passed: from here on nothing throws but allocation.
  if (was_indexed) {
    // The old keys all go before a new one is entered; the other way round, a key that the update
    // keeps would be erased again. When the shortcuts K and B become B and C, K and B are dropped,
    // then B and C are put in.
    auto drop = [&](const std::string& text) {
      auto it = name_to_account.find(register_key(text));
      if (it != name_to_account.end() && it->second == number) name_to_account.erase(it);
    };
    drop(before.name);
    for (const std::string& s : before.shortcuts) drop(s);
  }
  if (will_be_indexed) {
    auto put = [&](const std::string& text) {
      std::string key = register_key(text);
      if (!key.empty()) name_to_account[std::move(key)] = number;
    };
    put(updated_account.name);
    for (const std::string& s : updated_account.shortcuts) put(s);
  }
  // Comes last because `before` refers to this same object, and the old name and shortcuts are
  // read through it above.
  old->second = updated_account;
}

void Layout::erase_account(Account_number number) {
  auto it = account_descriptions.find(number);
  if (it == account_descriptions.end()) return;
  // A text account's name is not tested against the index, so it may equal another account's name;
  // erasing it here would remove that other account's key. The texts are read from the entry, so
  // the entry itself goes last.
  if (!it->second.is_text_account()) {
    erase_name(it->second.name);
    for (const std::string& s : it->second.shortcuts) erase_name(s);
  }
  account_descriptions.erase(it);
}

void Layout::check_no_name_is_a_number() const {
  refuse_names_that_are_numbers(*this, [](Account_number, Account_number) { return true; });
}

void Layout::check_no_name_is_a_number(const std::vector<Account_number>& accounts, bool their_numbers) const {
  const std::set<Account_number> judged(accounts.begin(), accounts.end());
  // If account 2000 has the shortcut "1000" and `accounts` holds just 1000, the clash is judged
  // only with `their_numbers`; if it holds 2000, the clash is judged either way.
  refuse_names_that_are_numbers(*this, [&](Account_number owner, Account_number number) {
    return judged.contains(owner) || (their_numbers && judged.contains(number));
  });
}

}  // namespace sarnik
