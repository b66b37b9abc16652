#pragma once
// The voucher and invoice numbers a journal uses, compressed into series of
// consecutive numbers, for the overview of used numbers. Needs no display.
#include <set>
#include <string>
#include <vector>

#include "kolvaro_engine/transaction_or_invoice_number.hpp"

namespace sarnik {

// One series: the texts of its first and its last number ("1" and "3", "F1"
// and "F2"; a lone number is both).
struct Number_series {
  std::string first;
  std::string last;
  friend bool operator==(const Number_series&, const Number_series&) = default;
};

// The series of the numbers in their order: a number continues the series
// when it is of the same kind (voucher or invoice) as the series' last number
// and exactly one higher; any other starts a new series. No numbers, no series.
std::vector<Number_series> number_series(const std::set<Transaction_or_invoice_number>& numbers);

}  // namespace sarnik
