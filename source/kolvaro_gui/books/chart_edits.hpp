#pragma once
// What the chart-of-accounts view computes for its changes, apart from its
// widgets: the charts it takes accounts or ERST numbers from, which accounts
// an ERST update touches, and the texts of its questions. No display needed.
#include <filesystem>
#include <string>
#include <vector>

#include "kolvaro_engine/account_description.hpp"
#include "kolvaro_engine/erst_chart.hpp"
#include "kolvaro_engine/layout.hpp"
#include "kolvaro_engine/user_files.hpp"

namespace sarnik {

// The message of a closed book whose chart may not change.
extern const std::string closed_book_chart_text;

// "Bekræft sletning af konto\n<number>, <name>".
std::string delete_account_question(const Account_description& account);

// A chart file of the installation (or any chart file), read and checked by
// the chart reader; an unopenable file fails with the reader's text.
Layout read_chart_file(const std::filesystem::path& path);

// The chart of another book of the user's data folder, read through its
// checksum while the book's folder lock is held. A book in use (this
// program's open book too) fails with "Regnskabet '<name>' kunne ikke åbnes -
// det er i brug", one whose lock file cannot be used with "Regnskabet
// '<name>' kunne ikke åbnes:\n<lock_failure_text>"; else the owner's and the
// reader's errors.
Layout read_chart_of_book(const Kolvaro_user_files& user_files, const std::string& name);

// One account whose ERST number an update from another chart would change.
struct ERST_update {
  Account_description account;     // as the chart holds it
  ERST_account_number new_number;  // the other chart's
  // The account has an ERST number of its own, which the user is asked about.
  bool asks() const { return account.erst_number().is_valid(); }
};

// The regular accounts of `chart`, in number order, whose number `source`
// holds with an ERST number that differs from theirs.
std::vector<ERST_update> erst_updates(const Layout& chart, const Layout& source);

// The account unchanged but for its ERST number (its shortcuts stay apart).
Account_description with_erst_number(const Account_description& account, ERST_account_number number);

// "Konto <n>, <name>,\n har ERST-konto <current>\nSkal dette overskrives med
// ERST-konto\n<new>\n?", the ERST accounts by their display texts in `erst`.
std::string erst_conflict_question(const ERST_update& update, const ERST_chart& erst);
// "Fejl ved opdatering af konto <n>, <name>\n med ERST-konto <new>:\n<error>".
std::string erst_update_failure_question(const ERST_update& update, const ERST_chart& erst,
                                         const std::string& error);

}  // namespace sarnik
