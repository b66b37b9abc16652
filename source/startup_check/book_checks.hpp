#pragma once
// The self-test group of the open book, 52 cases on a scratch book in the
// program's temporary folder: validity and the states of a new book, the
// refusals of a read-only book, changing the financial year's days before and
// after a posting, renaming and the next year's name, deleting, adding and
// changing accounts (taken numbers, names and shortcuts, type changes, the
// chart's warnings, shortcuts found after a change) and adding and changing
// customers.
#include <string>

namespace sarnik {

// `program_path` is the running program's file, from which the installation
// folder is found. One gate: when the daybook line cannot be posted, the six
// cases on the posted book are skipped and the group goes on with the
// account cases. Only the checks catch exceptions: a failure in the set-up,
// in switching the read-only state or in reading an account leaves the
// group.
void post_test_book(const std::string& program_path);

}  // namespace sarnik
