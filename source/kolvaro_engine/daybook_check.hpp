#pragma once
// Pieces of the daybook check that stand on their own.
#include "foundation/money.hpp"

namespace sarnik {

// The VAT share of a gross amount G at rate p percent with deduction factor
// f: V = round(G × p / (p + 100)), then round(V × f), each to whole
// hundredths, halves away from zero. p and f are widened from single
// precision and p / (p + 100) is formed first. The result has G's validity.
// Throws std::range_error "Money: value too large" when a product does not fit.
Money posted_vat(const Money& gross, float rate_percent, float deduction_factor);

}  // namespace sarnik
