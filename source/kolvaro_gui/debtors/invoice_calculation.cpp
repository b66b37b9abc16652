/*
 * Turns invoice lines into totals and balanced daybook entries, in whole hundredths. Each item
 * first works out its own amount from product, quantity and unit price. The calculation then adds
 * every valid amount to two groupings, by VAT definition and by sales account, derives VAT from
 * the first and sales entries from the second, and closes with the customer's total. Since both
 * groupings hold the same amounts, debits and credits must cancel, which is checked at the end.
 */
#include "kolvaro_gui/debtors/invoice_calculation.hpp"

#include <cmath>
#include <cstdint>
#include <sstream>
#include <stdexcept>

#include "foundation/contract.hpp"
#include "foundation/logging.hpp"
#include "kolvaro_engine/book.hpp"

namespace sarnik {
namespace {

// An amount the entries may carry: every one of them must read back from its
// text, so sums are held to the same range as single amounts.
const Money& within_range(const Money& amount) {
  // Hands back the reference it was given, so it can wrap an amount inside an expression or stand
  // alone as a check.
  if (std::fabs(static_cast<double>(amount.hundredths())) > largest_invoice_hundredths)
    Money::beyond_bound(amount.hundredths() < 0);
  return amount;
}

// The amount a debit or credit text of an entry stands for; empty is 0.
Money entry_amount(const std::string& text) { return text.empty() ? Money(0.0) : Money::parse(text); }

Daybook_entry entry(const std::string& voucher, const std::string& date, std::string text, std::string account,
                    std::string debit, std::string credit) {
  return Daybook_entry{voucher, date, std::move(text), std::move(account), "-", std::move(debit), std::move(credit),
                       ""};
}

// The definition used for a line without a VAT code: no code, no account,
// rate 0, factor 1.
Vat_code no_vat_code() {
  // Lines without a code get equal definitions and so share one subtotal, which the rate 0 sends
  // to the VAT-free sum.
  Vat_code spec;
  spec.percentage = 0.0f;
  spec.deduction_factor = 1.0f;
  return spec;
}

// The unit price times the quantity, reckoned in whole numbers: a quantity of
// at most 18 digits times an amount of at most 19 fits 128 bits, and the one
// division by the quantity's power of ten rounds a tie to the even neighbour
// as the rest of the invoice rounds.
Money line_amount(const Money& unit_price, const Quantity& quantity) {
  using Wide = __int128;
  Wide divisor = 1;
  for (int i = 0; i < quantity.decimals(); ++i) divisor *= 10;
  const Wide product = static_cast<Wide>(unit_price.hundredths()) * quantity.units();
  const bool negative = product < 0;
  // Rounding works on the magnitude, so a negative amount mirrors the positive one.
  const Wide magnitude = negative ? -product : product;
  Wide whole = magnitude / divisor;
  const Wide rest = magnitude % divisor;
  // 12.35 times 0.5 is 1235 * 5 = 6175 with divisor 10: whole 617, rest 5, a tie, and 617 is odd,
  // so it becomes 618, or 6.18. 12.45 times 0.5 gives 622 with the same tie and stays 6.22.
  if (2 * rest > divisor || (2 * rest == divisor && whole % 2 != 0)) ++whole;
  // Tested while still 128 bits wide, because the cast to 64 bits below could lose digits.
  if (whole > static_cast<Wide>(largest_invoice_hundredths)) Money::beyond_bound(negative);
  const auto hundredths = static_cast<std::int64_t>(whole);
  return Money::from_hundredths(negative ? -hundredths : hundredths);
}

}  // namespace

Money round_invoice_hundredths(double hundredths) {
  // NaN must be caught first: it compares false with everything, so it would slip through the
  // range test and reach the integer cast.
  if (std::isnan(hundredths)) Money::too_large();
  // In the default rounding mode ties go to the even neighbour: 2.5 becomes 2 and 3.5 becomes 4.
  const double rounded = std::nearbyint(hundredths);
  if (std::fabs(rounded) > largest_invoice_hundredths) Money::beyond_bound(rounded < 0);
  return Money::from_hundredths(static_cast<std::int64_t>(rounded));
}

// ---- Invoice_item

bool Invoice_item::is_complete() const {
  // The quantity is not required: update_amount takes the unit price itself when there is none.
  return !product.uuid.empty() && !product.shortcut.empty() && account.number.is_valid() && unit_price.is_valid();
}

void Invoice_item::update_amount() {
  // Reset first, so an item that has become incomplete does not keep its former amount.
  amount = Money();
  if (!is_complete()) return;
  amount = quantity.is_valid() ? line_amount(unit_price, quantity) : within_range(unit_price);
  amount.invariant();
}

void Invoice_item::set_product(const Product& new_product, const Layout& layout) {
  // Choosing the same product again returns here, which keeps a text, quantity or price changed on
  // the line since.
  if (new_product.same_content(product)) return;
  product = new_product;
  text = product.text;
  account = layout.get(product.account);
  account_text = account.number.is_valid() ? account.display_text() + ", momskode " + product.vat_code : std::string();
  quantity = has_unit() ? Quantity::whole(1) : Quantity();
  unit_price = product.unit_price;
  // Must come last, as it reads the account, quantity and unit price set above.
  update_amount();
}

std::string Invoice_item::description() const {
  if (!has_unit() || !quantity.is_valid()) return text;
  return text + ", " + quantity.to_string() + " " + product.unit + " à kr " + unit_price.to_string(true);
}

// ---- Invoice_calculation

Invoice_calculation::Invoice_calculation()
    : vat_liable_subtotal(0.0), total_vat(0.0), vat_free_subtotal(0.0), total(0.0) {}

Invoice_calculation::Invoice_calculation(const Book& book, const Invoice_number& invoice_number,
                                         const Simple_date& date, const std::vector<Invoice_item>& items,
                                         bool credit_note)
    : Invoice_calculation() {
  is_credit_note = credit_note;
  // Without a date the totals stay 0 and no entries are made; only the credit note flag is set.
  if (!date.is_set()) return;

  const Layout& layout = book.get_layout();
  // An ordered map, so the sales entries come out in account order whatever the order of the
  // lines.
  std::map<Account_number, Money> sales_per_account;
  for (const Invoice_item& item : items) {
    if (!item.amount.is_valid()) continue;
    const Vat_code spec =
        item.product.vat_code.empty() ? no_vat_code() : book.get_vat_codes().get(item.product.vat_code, date);
    Money& subtotal = subtotals_less_vat_per_vat_code.try_emplace(spec, Money(0.0)).first->second;
    subtotal += within_range(item.amount);
    // Checked after each addition, so a sum that leaves the range is caught even if a later
    // negative line would bring it back.
    within_range(subtotal);
    Money& sales = sales_per_account.try_emplace(item.product.account, Money(0.0)).first->second;
    sales += item.amount;
    within_range(sales);
  }

  const std::string voucher = invoice_number.to_string();
  const std::string day = date.to_string();
  const std::string prefix = (credit_note ? "KREDITNOTA " : "Faktura ") + voucher;
  // An invoice credits sales and VAT and debits the customer; a credit note
  // does the opposite with the same amounts.
  auto add_entry = [&](std::string text, std::string account, const Money& amount, bool debtor_side) {
    const std::string value = amount.to_string(true);
    // For an invoice the customer's side is true != false, a debit, and sales and VAT are false !=
    // false, credits; a credit note flips both.
    const bool debit = debtor_side != credit_note;
    daybook_entries.push_back(entry(voucher, day, prefix + text, std::move(account), debit ? value : "",
                                    debit ? "" : value));
  };

  for (const auto& [account, sales] : sales_per_account) add_entry("", account.to_string(), sales, false);

  for (const auto& [spec, subtotal] : subtotals_less_vat_per_vat_code) {
    logging::log_debug() << "subtotals_less_vat_per_vat_code entry " << spec.vat_account << ", "
                         << subtotal.to_string(true);
    // A rate of 0 makes no VAT entry, and the continue also skips the account and deduction factor
    // checks below.
    if (spec.percentage == 0.0f) {
      vat_free_subtotal += subtotal;
      within_range(vat_free_subtotal);
      continue;
    }
    const Account_description vat_account = layout.get(spec.vat_account);
    if (!vat_account.number.is_valid())
      throw std::runtime_error("Konto \"" + spec.vat_account + "\" hørende til momskode \"" + spec.code +
                               "\" findes ikke.");
    if (spec.deduction_factor != 1.0f)
      throw std::runtime_error("Ved fakturering kan momskode '" + spec.code +
                               "' ikke benyttes,\nda denne har en fradragsfaktor, der ikke er 1.\n"
                               "Momskoden kan derfor kun benyttes ved indkøb.");
    vat_liable_subtotal += subtotal;
    within_range(vat_liable_subtotal);
    // VAT is rounded once per definition, not per line: two lines of 0.10 at 25% give 20 * 0.25 =
    // 5 hundredths, where rounding each 2.5 alone would give 2 + 2 = 4.
    const Money vat = round_invoice_hundredths(static_cast<double>(subtotal.hundredths()) *
                                               (static_cast<double>(spec.percentage) / 100.0));
    vat.invariant();
    vat_per_vat_code[spec] = vat;
    total_vat += vat;
    within_range(total_vat);
    add_entry(": moms, kode " + spec.code + ", " + format_float(spec.percentage) + "% af " + subtotal.to_string(true),
              vat_account.number.to_string(), vat, false);
  }

  total = (vat_liable_subtotal + total_vat) + vat_free_subtotal;
  within_range(total);
  // The customer's side is posted to an account named by the invoice number. With 100.00 at 25%
  // and 40.00 free of VAT, the total of 165.00 meets sales of 140.00 and VAT of 25.00. With no
  // valid lines this entry is still made, for 0.
  add_entry(" total, heraf momsfri " + vat_free_subtotal.to_string(true), voucher, total, true);

  for (const Daybook_entry& e : daybook_entries) {
    std::ostringstream line;
    write_daybook_entry_summary(line, e);
    logging::log_debug() << "invoice daybook entry: " << line.str();
  }

  // Summed from the entries' texts rather than the amounts above, so an amount that did not
  // survive being written and read back would show here too.
  Money balance(0.0);
  for (const Daybook_entry& e : daybook_entries) balance += entry_amount(e.debit) - entry_amount(e.credit);
  POSTCONDITION(balance == Money{0.});
}

}  // namespace sarnik
