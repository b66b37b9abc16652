#pragma once
// The money of an invoice or credit note: the amount of each line, the
// subtotal and VAT per VAT code, the totals and the daybook entries that post
// the document. Plain values without widgets; the calculation reads the
// book's VAT codes and chart and changes nothing.
#include <map>
#include <string>
#include <vector>

#include "foundation/money.hpp"
#include "foundation/quantity.hpp"
#include "foundation/simple_date.hpp"
#include "kolvaro_engine/account_description.hpp"
#include "kolvaro_engine/daybook_entry.hpp"
#include "kolvaro_engine/invoice_number.hpp"
#include "kolvaro_engine/layout.hpp"
#include "kolvaro_engine/products.hpp"
#include "kolvaro_engine/vat_codes.hpp"

namespace sarnik {

class Book;

// The largest amount, in hundredths, that the calculation writes: 1e13
// kroner, the largest amount that reads back from its Danish text form.
inline constexpr double largest_invoice_hundredths = 1e15;

// A count of hundredths rounded to the nearest whole one (ties to the even
// neighbour, as the processor rounds by default) as a valid amount. Throws
// std::range_error (Money::too_large_text, Money::too_small_text below zero)
// for a count that is not finite or whose magnitude exceeds
// largest_invoice_hundredths.
Money round_invoice_hundredths(double hundredths);

// One line of an invoice or credit note. A line is complete when its product
// has a uuid and a shortcut, its account is in the chart and its unit price is
// valid; only a complete line has a valid amount and takes part in a
// calculation. A line without a complete product only carries its text.
struct Invoice_item {
  // The empty line: empty product and account (invalid number, type Tekst),
  // empty texts, no quantity, invalid unit price and amount.
  Invoice_item() = default;

  // Takes the product unless it has the same content as the line's product
  // (then the line keeps its possibly edited text, quantity and unit price):
  // the text becomes the product's name, the account the chart's description
  // of the product's account, the account text "<number>, <name>, momskode
  // <code>" (empty when the chart lacks the account), the quantity 1 with a
  // unit and none without, the unit price the product's; the amount is
  // recomputed. Throws like update_amount (the amount is then invalid).
  void set_product(const Product& new_product, const Layout& layout);

  // The amount: invalid 0 for an incomplete line; the unit price times the
  // quantity, reckoned exactly and rounded once to whole hundredths with ties
  // to even, for a line with a quantity; the unit price itself for a line
  // without. Throws std::range_error (Money::too_large_text or, below the
  // range, Money::too_small_text; the amount is then invalid 0) when the
  // product is outside the amount range.
  void update_amount();

  // What the item table and the invoice show: "<text>, <quantity> <unit> à kr
  // <unit price>" (the quantity with every decimal it has, in Danish form,
  // "1234,567") for a product with a unit and a line with a quantity;
  // otherwise the text alone. So the quantity shown times the unit price
  // shown gives the amount.
  std::string description() const;

  // The product has a unit, so the line has a quantity.
  bool has_unit() const { return !product.unit.empty(); }
  bool is_complete() const;

  Product product;
  Account_description account;
  std::string text;
  std::string account_text;
  Quantity quantity;  // none: the product has no unit, or a price was typed whole
  Money unit_price;
  Money amount;
};

// A document calculated at one date. Its maps order VAT code definitions by
// code, then by valid-from date.
struct Invoice_calculation {
  // The empty calculation: not a credit note, nothing in the maps and entries,
  // four valid zero amounts. Shown while the document has no date.
  Invoice_calculation();

  // Calculates the complete lines of `items` at `date` (the date of the
  // entries and of the VAT code lookup) for the document `invoice_number`.
  // An unset date gives the empty calculation with the given flag. The
  // entries are one sales entry per account (ascending), one VAT entry per
  // code with a rate, and the debtor entry on the invoice number; they
  // balance. Throws the VAT register's "Momskode ... er ikke defineret", the
  // missing-VAT-account error "Konto \"<account>\" hørende til momskode
  // \"<code>\" findes ikke.", the deduction-factor error, and
  // std::range_error (Money::too_large_text, or Money::too_small_text below)
  // for an amount outside the amount range. Nothing is kept from a failed calculation.
  Invoice_calculation(const Book& book, const Invoice_number& invoice_number, const Simple_date& date,
                      const std::vector<Invoice_item>& items, bool is_credit_note);

  bool is_credit_note = false;
  std::map<Vat_code, Money, Vat_spec_order> subtotals_less_vat_per_vat_code;
  std::map<Vat_code, Money, Vat_spec_order> vat_per_vat_code;
  std::vector<Daybook_entry> daybook_entries;
  Money vat_liable_subtotal;
  Money total_vat;
  Money vat_free_subtotal;
  Money total;  // positive for a credit note too
};

}  // namespace sarnik
