#pragma once
// The self-test group of the daybook check and posting, 80 cases on a
// scratch book in the program's temporary folder: the lines the check refuses
// and with which words (dates, accounts, amounts, old vouchers, unbalanced
// vouchers, lines of one voucher on different days), how a line with a VAT
// code splits into net, VAT and counter-account postings, and what a posted
// daybook leaves in the journal once the book is closed and opened again.
#include <string>

namespace sarnik {

// `program_path` is the running program's file, from which the installation
// folder is found. Three gates: when the dry run does not give nine postings,
// or the commit fails, no later case runs; when the journal does not hold
// exactly two voucher numbers, the two cases that name them are skipped.
// Only the checks catch exceptions: a failure in the set-up, in reopening the
// book or in a journal query leaves the group.
void post_test_daybook(const std::string& program_path);

}  // namespace sarnik
