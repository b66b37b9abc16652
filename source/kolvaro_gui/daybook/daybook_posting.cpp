/*
 * Works out the texts and rows that surround the checking and posting of a daybook.
 * check_daybook() hands the lines to the book and turns three kinds of refusal into messages with
 * advice. The resulting postings can then go two ways: post_close_lines() makes daybook lines for
 * the next period from them, and accounting_entry_rows() makes table rows with running balances.
 * The remaining functions put together text from the figures, records or exceptions they are
 * given. Nothing is kept between calls, and the book is only read.
 */
#include "kolvaro_gui/daybook/daybook_posting.hpp"

#include <map>
#include <ostream>
#include <stdexcept>

#include "foundation/quoting.hpp"
#include "kolvaro_engine/book.hpp"
#include "kolvaro_engine/journal.hpp"
#include "kolvaro_engine/voucher_file_names.hpp"
#include "kolvaro_gui/common/view_helpers.hpp"
#include "kolvaro_gui/toolkit/basic_widgets.hpp"

namespace sarnik {

std::vector<Posting> check_daybook(const Book& book, const std::vector<Daybook_entry>& lines,
                                   std::ostream* warnings) {
  try {
    return book.check(lines, warnings);
  } catch (const Journal::transaction_number_reused& e) {
    // The new exception carries the text alone, so a caller can no longer tell the kind of refusal
    // by its type. The two handlers below take their advice from functions of their own, which
    // also work on an exception caught elsewhere.
    throw std::runtime_error(std::string(e.what()) +
                             "\n"
                             "Det er oftest en fejl at lave nye posteringer for et eksisterende bilag.\n"
                             "Hvis du ved, hvad du gør, kan du åbne for denne type posteringer\n"
                             "under menupunktet \"Indstillinger\" -> \"Midlertidige indstillinger\".");
  } catch (const Journal::first_day_last_day_error& e) {
    throw std::runtime_error(first_day_last_day_advice(e));
  } catch (const Journal::late_entry& e) {
    throw std::runtime_error(late_entry_advice(e));
  }
}

std::string first_day_last_day_advice(const std::exception& e) {
  return std::string(e.what()) +
         "\n"
         "Posteringer på regnskabsårets første og sidste dag bør forbeholdes\n"
         "revisor til brug for primo- og ultimoposteringer.\n"
         "Hvis du vil postere på en af disse dage, kan du åbne for dette\n"
         "under menupunktet \"Indstillinger\" -> \"Midlertidige indstillinger\"";
}

std::string late_entry_advice(const std::exception& e) {
  return std::string(e.what()) +
         "\n"
         "\n"
         "Bogføring af et bilag skal ske snarest muligt!\n"
         "Du kan åbne for bogføring af \"ældre\" bilag under\n"
         "\"Indstillinger\" -> \"Midlertidige indstillinger\"";
}

std::vector<Daybook_entry> post_close_lines(const Book& book, const std::vector<Posting>& postings) {
  const Account_description carried = book.get_carried_result_account();
  Simple_date next_period = book.get_end_date();
  // An end date of 31 December gives 1 January of the following year. Account and date are fetched
  // ahead of the loop, so a failure here shows even when there are no postings.
  next_period.add_days(1);
  const std::string date = next_period.to_string();
  const std::string carried_number = carried.number.to_string();
  const Layout& chart = book.get_layout();

  std::vector<Daybook_entry> lines;
  lines.reserve(postings.size());
  for (const Posting& posting : postings) {
    Daybook_entry line;
    line.voucher = "1";
    line.date = date;
    line.text = posting.text;
    // The closed period's result, income and expenses alike, belongs to the
    // equity of the next period, not to its result; balance-sheet accounts
    // keep their numbers, and an invoice keeps its "F" number, as the
    // opening lines of a new period do.
    const bool result = posting.account.is_account() && is_operating_type(chart.get(posting.account).type);
    line.account = result ? carried_number : posting.account.to_string();
    // The posting's VAT is a line of its own already; no VAT code may split
    // it off once more when the line is posted in the next period.
    line.vat_code = "-";
    const std::int64_t hundredths = posting.amount.hundredths();
    // The sign turns into a column: -25000 hundredths becomes an unsigned 250 under credit while
    // debit stays empty. Each posting fills exactly one of the two fields, zero included.
    if (hundredths > 0)
      line.debit = money_text_unsigned(posting.amount);
    else if (hundredths == 0)
      line.debit = "0,00";
    else
      line.credit = money_text_unsigned(posting.amount);
    lines.push_back(std::move(line));
  }
  return lines;
}

std::string daybook_balance_text(const Money& imbalance, std::size_t lines_with_errors,
                                 const Daybook_account_balances& balances) {
  std::string text = imbalance.hundredths() != 0
                         ? "Kladden er ikke i balance; ubalancen er " + debit_credit_text(imbalance) + "\n"
                         : std::string("Kladden er i balance\n");
  // Zero lines with errors add no sentence; one and several need different Danish wording.
  if (lines_with_errors == 1)
    text += "1 linje med fejl er medregnet med beløbene som indtastet - ret den før bogføring\n";
  else if (lines_with_errors > 1)
    text += std::to_string(lines_with_errors) +
            " linjer med fejl er medregnet med beløbene som indtastet - ret dem før bogføring\n";
  for (const auto& [number, record] : balances)
    text += number.to_string() + ", " + record.description.name + ": " + debit_credit_text(record.daybook_balance) +
            "\n";
  return text;
}

std::string posted_voucher_files_text(const Daybook_vouchers::Record_set& moved) {
  // Leaving early keeps the heading from being printed with no files under it.
  if (moved.empty()) return {};
  std::string text = "\nBilagsfiler:\n";
  for (const Daybook_voucher_record& record : moved)
    text += "bilag " + record.transaction_number.to_string() + ", fil " +
            in_visible_quotes(path_to_utf8(record.original_filename)) + "\n";
  return text;
}

std::vector<Accounting_entry_row> accounting_entry_rows(const Book& book, const std::vector<Posting>& postings) {
  const Layout& chart = book.get_layout();
  const Journal& journal = book.get_journal();
  std::map<Account_or_invoice_number, Money> running;
  std::vector<Accounting_entry_row> rows;
  rows.reserve(postings.size());
  for (const Posting& posting : postings) {
    const Account_or_invoice_number& key = posting.account;
    // An invoice gets an empty description, whose name and type must not be used; the tests on
    // key.is_invoice() below see to that.
    const Account_description account = key.is_account() ? chart.get(key.account()) : Account_description{};
    // The journal is asked once per account or invoice, at its first posting; later postings build
    // on the sum. With 100 in the journal and postings of 50 and -30 the rows show 150 and then
    // 120.
    auto [balance, first] = running.try_emplace(key);
    if (first) balance->second = journal.balance(book, key);
    balance->second = balance->second + posting.amount;
    const auto [debit, credit] = debit_credit_columns(posting.amount, key.is_invoice() || zero_on_debit_side(account.type));
    rows.push_back({posting.transaction_number.to_string(), posting.date.to_string(), posting.text, key.to_string(),
                    key.is_invoice() ? "Faktura " + key.to_string() : account.name, debit, credit,
                    debit_credit_text(balance->second)});
  }
  return rows;
}

}  // namespace sarnik
