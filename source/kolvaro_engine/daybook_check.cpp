// Whether a daybook can be posted, and what posting it would add.
#include "kolvaro_engine/daybook_check.hpp"

#include <algorithm>
#include <ostream>
#include <set>
#include <string_view>

#include "foundation/contract.hpp"
#include "foundation/csv.hpp"
#include "foundation/logging.hpp"
#include "foundation/quoting.hpp"
#include "kolvaro_engine/book.hpp"
#include "kolvaro_engine/daybook_vouchers.hpp"
#include "kolvaro_engine/journal.hpp"
#include "kolvaro_engine/settings.hpp"
#include "kolvaro_engine/vat_codes.hpp"
#include "kolvaro_engine/voucher_file_names.hpp"

namespace sarnik {

// The gross amount is taken to include the VAT, so the VAT in it is p / (p + 100) of it, not p
// percent. For 25 percent the share is 25 / 125 = 0.2: a gross of 1000.00 contains 200.00, and a
// deduction factor of 0.5 leaves 100.00 to post. The sign follows the gross, so a credited amount
// gives negative VAT.
Money posted_vat(const Money& gross, float rate_percent, float deduction_factor) {
  const double p = rate_percent;
  const double share = p / (p + 100.0);
  // The contained VAT becomes a Money before the deduction factor is applied. Folding both factors
  // into one multiplication could round differently and change a posted amount.
  Money contained = gross * share;
  return contained * static_cast<double>(deduction_factor);
}

// Turns the typed text into the key to post on, an account or an invoice, and fills in the
// description for accounts alone; for an invoice it stays as default constructed. Callers must
// therefore look at the key before they use the description.
Daybook_line_account daybook_line_account(const Book& book, const std::string& text, std::uint32_t line_number) {
  if (text.empty()) throw Journal::daybook_error("Kontonummer mangler", line_number);
  Daybook_line_account result;
  result.key = book.lookup_account_or_invoice(text);
  // Debtor postings go through an invoice number, so the collective account itself is refused,
  // whatever kind of account its description would make it.
  if (book.is_debtor_account(result.key))
    throw Journal::daybook_error("Der kan ikke konteres på konto " + in_quotes(text) +
                                     ", da denne er debitorsamlekonto - kontér på fakturanummer i stedet",
                                 line_number);
  // Validity is tested before the account type, because the type tests say something useful only
  // about an account that the layout knows.
  if (result.key.is_account()) {
    result.description = book.get_layout().get(result.key.account());
    const Account_description& description = result.description;
    if (!description.is_valid())
      throw Journal::daybook_error("Konto " + in_quotes(text) + " er ikke gyldig", line_number);
    if (description.is_text_account())
      throw Journal::daybook_error("Der kan ikke posteres på konto " + in_quotes(text) + " - det er en tekstkonto",
                                   line_number);
    if (description.is_sum_account())
      throw Journal::daybook_error("Der kan ikke posteres på konto " + in_quotes(text) + " - det er en sumkonto",
                                   line_number);
  } else if (!result.key.invoice().is_valid()) {
    // A text of the invoice form with a number outside the invoice range.
    throw Journal::daybook_error("Ugyldigt fakturanummer " + in_quotes(text), line_number);
  }
  return result;
}

// Gives one signed amount: debit counts positive and credit negative. A debit of 100 with an empty
// credit gives 100, and a credit of 100 with an empty debit gives -100. The VAT split, the voucher
// balance and the income and expense warnings all build on this sign.
Money daybook_line_amount(std::string_view debit_text, std::string_view credit_text, std::uint32_t line_number) {
  if (!debit_text.empty() && !credit_text.empty())
    throw Journal::daybook_error("Der er angivet beløb i både Debet- og Kreditfelt", line_number);
  const Money debit(debit_text);
  const Money credit(credit_text);
  if (!debit.is_valid() && !credit.is_valid()) throw Journal::daybook_error("Beløb mangler", line_number);
  return debit - credit;
}

// Decides whether a line also gets a VAT posting, and with which rate, deduction and account. The
// default result is the answer for no VAT. A line without a code is accepted even on an account
// that has one, and its whole amount then goes to that account.
Daybook_line_vat daybook_line_vat(const Book& book, const Vat_codes& codes, const std::string& vat_code,
                                  const Daybook_line_account& account, const Simple_date& date,
                                  std::uint32_t line_number) {
  Daybook_line_vat result;
  if (vat_code.empty() || vat_code == "-") return result;
  if (account.key.is_invoice()) throw Journal::daybook_error("Momskode kan ikke anvendes for fakturakonti", 0);
  const Account_description& description = account.description;
  if (!description.is_operating_account())
    throw Journal::daybook_error("Momskode kan kun angives for driftkonti", line_number);
  const std::string number_text = description.number.to_string();
  // The account's own "-" means that it takes no VAT code. The line's "-" has already returned
  // above, so what is refused here is a real code on such an account.
  if (description.vat_code == "-")
    throw Journal::daybook_error("Der kan ikke anvendes momskode for konto " + number_text, line_number);
  // The line cannot pick a code freely: it either repeats the account's code or leaves VAT out.
  if (vat_code != description.vat_code)
    throw Journal::daybook_error("Momskode " + vat_code + " kan ikke anvendes for konto " + number_text, line_number);
  // The code is looked up by the line's date, so a rate that changes over time follows the voucher
  // and not the day of the check.
  const Vat_code spec = codes.get(vat_code, date);
  // A zero rate returns before the VAT account is looked up, so a zero-rated code is accepted
  // whatever its VAT account is.
  if (spec.percentage == 0.0f) return result;
  const Account_description vat_description = book.get_layout().get(std::string_view{spec.vat_account});
  const std::string where = "momskonto " + in_quotes(spec.vat_account) + " for momskode " + in_quotes(vat_code);
  if (!vat_description.is_valid())
    throw Journal::daybook_error(
        "Momskonto " + in_quotes(spec.vat_account) + " for momskode " + in_quotes(vat_code) + " findes ikke",
        line_number);
  // A VAT account that takes no postings would give a journal that does not
  // read back; refuse it here like any other account.
  if (vat_description.is_text_account())
    throw Journal::daybook_error("Der kan ikke posteres på " + where + " - det er en tekstkonto", line_number);
  if (vat_description.is_sum_account())
    throw Journal::daybook_error("Der kan ikke posteres på " + where + " - det er en sumkonto", line_number);
  if (book.is_debtor_account_number(vat_description.number))
    throw Journal::daybook_error("Der kan ikke posteres på " + where + " - det er debitorsamlekontoen", line_number);
  // Set after the last refusal. The rate, the factor and the account below are meant to be read
  // when this is true, as split_daybook_line_amount and Daybook_walk::line do.
  result.posts = true;
  result.percentage = spec.percentage;
  result.deduction_factor = spec.deduction_factor;
  result.account = vat_description.number;
  return result;
}

// Splits a gross amount into what the line's account gets and what the VAT account gets. At 25
// percent and full deduction 1000.00 becomes 800.00 and 200.00; with a factor of 0.5 it becomes
// 900.00 and 100.00, so VAT that is not deductible stays on the line's account.
Daybook_line_amounts split_daybook_line_amount(const Money& gross, const Daybook_line_vat& vat) {
  Daybook_line_amounts amounts{gross, Money::from_hundredths(0)};
  if (vat.posts) {
    amounts.vat = posted_vat(gross, vat.percentage, vat.deduction_factor);
    // The net is the remainder and not a share computed by itself, so net and VAT add up to the
    // gross however the VAT was rounded. Two separately rounded shares could leave a voucher off
    // balance by a hundredth.
    amounts.net = gross - amounts.vat;
  }
  // Every posting must be one the journal file can hold and read again,
  // within the bound that typed amounts keep to on both sides.
  amounts.net.check_within_bounds();
  amounts.vat.check_within_bounds();
  return amounts;
}

// Resolves the account that takes the other side of the line. The rules are stricter than for the
// line's own account: it must be a regular account or a valid invoice number, and it must differ
// from the key already posted on, since the two opposite amounts would otherwise meet on one key.
Account_or_invoice_number daybook_line_counter_account(const Book& book, const std::string& text,
                                                       const Account_or_invoice_number& account,
                                                       std::uint32_t line_number) {
  const Account_or_invoice_number counter = book.lookup_account_or_invoice(text);
  if (book.is_debtor_account(counter))
    throw Journal::daybook_error("Der kan ikke konteres direkte på konto " + in_quotes(text) +
                                     ", da denne er debitorsamlekonto - kontér på fakturanummer i stedet",
                                 line_number);
  if (counter.is_account()) {
    const Account_description description = book.get_layout().get(counter.account());
    if (!description.is_regular_account())
      throw Journal::daybook_error("Konto " + in_quotes(text) + "\ner ikke en gyldig bank/kasse konto", line_number);
    if (description.number == account.account())
      throw Journal::daybook_error("Posteringskonto og modregningskonto er den samme", line_number);
  } else {
    if (counter == account) throw Journal::daybook_error("Posteringskonto og modregningskonto er den samme", line_number);
    if (!counter.invoice().is_valid())
      throw Journal::daybook_error("Ugyldigt fakturanummer " + in_quotes(text), line_number);
  }
  return counter;
}

namespace {

// Whether a text comes back from a file empty (csv::read_back_field): it
// holds nothing but blanks and control bytes.
bool reads_back_empty(std::string_view text) {
  return std::all_of(text.begin(), text.end(), [](char c) {
    // Without the cast, a platform with signed char would see the bytes of letters such as "æ" as
    // negative, hence below 0x20, and a text made of such letters alone would count as empty.
    const auto b = static_cast<unsigned char>(c);
    return b <= 0x20 || b == 0x7F;
  });
}

// The date of a daybook text: empty text is the unset date.
Simple_date read_line_date(const std::string& text) {
  if (text.empty()) return Simple_date{};
  return Simple_date(text);
}

// The state of one walk over a daybook.
class Daybook_walk {
 public:
  // All arguments but the warnings pointer and today's date are held by reference, so they must
  // live as long as the walk. A walk carries the state of one daybook and is not meant to be run
  // twice.
  Daybook_walk(const Journal& journal, const Book& book, const std::vector<Daybook_entry>& daybook,
               const Invoices& invoices, const Invoice_number& new_invoice, const Vat_codes& vat_codes,
               const Simple_date& first_day, const Simple_date& last_day, const General_settings& general,
               const Temporary_settings& temporary, std::ostream* warnings,
               const Simple_date& today = Simple_date::today())
      : journal_(journal),
        book_(book),
        layout_(book.get_layout()),
        daybook_(daybook),
        invoices_(invoices),
        new_invoice_(new_invoice),
        vat_codes_(vat_codes),
        first_day_(first_day),
        last_day_(last_day),
        general_(general),
        temporary_(temporary),
        warnings_(warnings),
        today_(today) {}

  void run();
  // Whether the check refuses the line as the first line of its voucher,
  // its postings not kept: what the line alone decides; with
  // `heading_only`, by the rules on its voucher number, date and text alone.
  bool refuses(const Daybook_entry& entry, bool heading_only);

  // The postings of the vouchers closed so far, in daybook order. A voucher reaches this list when
  // it is found to balance, so there is no half voucher in it.
  std::vector<Posting> result;
  // The voucher numbers this daybook opened that the journal did not already have. Journal::check
  // matches the voucher files against it after the walk.
  std::set<Transaction_or_invoice_number> opened;

 private:
  void line(const Daybook_entry& entry);
  // The rules on the line's voucher number (`key`), date and text, in the
  // check's order, opening the voucher where the line opens one: the first
  // rule the line breaks (none for none) and its date. Refuses without
  // throwing, so that a verdict on many lines stays cheap.
  enum class Heading_fault {
    // The faults stand in the order in which judge_heading tests for them. A new one needs a case
    // in heading(), or the switch there falls through and the line is accepted with its date.
    none, voucher_number, date, reused_voucher_number, other_date, first_or_last_day, outside_year, old, no_text
  };
  // The date is left unset when the voucher number or the date itself is at fault, as no date has
  // been read then.
  struct Heading {
    Heading_fault fault;
    Simple_date date;
  };
  Heading judge_heading(const Daybook_entry& entry, const Transaction_or_invoice_number& key);
  // judge_heading with a broken rule thrown as the check reports it; the
  // line's date.
  Simple_date heading(const Daybook_entry& entry, const Transaction_or_invoice_number& key);
  void counter_account(const Daybook_entry& entry, const std::string& text,
                       const Transaction_or_invoice_number& voucher_key, const Account_or_invoice_number& key,
                       const Simple_date& date, const Money& gross);
  void close_or_continue(std::size_t next_line);
  std::size_t next_non_blank(std::size_t from) const;
  std::string opening() const {
    return "kassekladde linje " + std::to_string(n_) + ", bilag " + voucher_number_.to_string();
  }

  const Journal& journal_;
  const Book& book_;
  const Layout& layout_;
  const std::vector<Daybook_entry>& daybook_;
  const Invoices& invoices_;
  const Invoice_number& new_invoice_;
  const Vat_codes& vat_codes_;
  const Simple_date& first_day_;
  const Simple_date& last_day_;
  const General_settings& general_;
  const Temporary_settings& temporary_;
  // Null when no warnings are wanted. Invoice settlement is then not followed at all, and
  // invoice_balances_ stays empty.
  std::ostream* warnings_;
  // A copy, unlike its neighbours: the default argument is a temporary that is gone once the walk
  // has been constructed, and a reference to it would dangle.
  Simple_date today_;

  std::uint32_t n_ = 0;  // the current line, counting from 1, blank lines too
  bool voucher_open_ = false;
  // The voucher number as typed. close_or_continue compares the next line with this text and not
  // with the parsed number, so a voucher's lines must spell the number alike to stay together.
  std::string voucher_text_;
  Transaction_or_invoice_number voucher_number_;
  Simple_date voucher_date_;
  // The postings of the open voucher, held back until its balance is known to be zero.
  std::vector<Posting> pending_;
  Money voucher_balance_ = Money::from_hundredths(0);
  // What each invoice's balance would be after the lines walked so far, for invoices that
  // check_invoice_settlement has followed. It is not cleared between vouchers, since two vouchers
  // may pay on the same invoice.
  std::map<Invoice_number, Money> invoice_balances_;
};

// Gives the size of the daybook when no filled line is left, which close_or_continue reads as the
// end of the last voucher.
std::size_t Daybook_walk::next_non_blank(std::size_t from) const {
  while (from < daybook_.size() && daybook_[from].is_empty()) ++from;
  return from;
}

void Daybook_walk::run() {
  std::size_t i = next_non_blank(0);
  n_ = static_cast<std::uint32_t>(i);
  while (i < daybook_.size()) {
    n_ = static_cast<std::uint32_t>(i + 1);
    try {
      line(daybook_[i]);
      const std::size_t next = next_non_blank(i + 1);
      // The blank lines passed over count as processed.
      n_ = static_cast<std::uint32_t>(next);
      close_or_continue(next);
      i = next;
    } catch (const Journal::daybook_error&) {
      throw;
    } catch (const std::exception& e) {
      // Readers and bound checks know nothing of daybook lines, so their errors get the current
      // line number here. A daybook_error passes unchanged above, with the number it was thrown
      // with.
      throw Journal::daybook_error(e.what(), n_);
    }
  }
}

// Needs a fresh walk for each line. Judging a line opens a voucher, and a second line would then
// be measured against the first one's date. The balance is not judged, because close_or_continue
// is not called and the postings stay in pending_.
bool Daybook_walk::refuses(const Daybook_entry& entry, bool heading_only) {
  try {
    if (heading_only)
      return judge_heading(entry, Transaction_or_invoice_number(entry.voucher)).fault != Heading_fault::none;
    line(entry);
    return false;
  } catch (const std::exception&) {
    return true;
  }
}

Daybook_walk::Heading Daybook_walk::judge_heading(const Daybook_entry& entry,
                                                 const Transaction_or_invoice_number& key) {
  // A voucher number and a date that can be read at all.
  if (!key.is_valid()) return {Heading_fault::voucher_number, {}};
  Simple_date date;
  try {
    date = read_line_date(entry.date);
  } catch (const std::exception&) {
    // Returned before the voucher is opened, so an unreadable date leaves the state of the walk as
    // it was.
    return {Heading_fault::date, {}};
  }

  // The first line of a voucher opens it; its number must be new to the
  // journal and to this daybook unless reuse is allowed.
  if (!voucher_open_) {
    voucher_open_ = true;
    voucher_text_ = entry.voucher;
    voucher_number_ = key;
    // The opening line sets the voucher's date, so the rule on differing dates can be broken from
    // the second line on.
    voucher_date_ = date;
    pending_.clear();
    voucher_balance_ = Money::from_hundredths(0);
    bool reused = journal_.transaction_exists(key);
    // The number is recorded when the journal does not have it, and the insertion fails if an
    // earlier voucher of this daybook has already used it. A number found in the journal is not
    // recorded in opened, even where reuse is allowed.
    if (!reused) reused = !opened.insert(key).second;
    if (reused) {
      if (!temporary_.allow_reused_voucher_number) return {Heading_fault::reused_voucher_number, date};
      if (warnings_)
        *warnings_ << "kassekladde linje " << n_ << ": bilag " << key.to_string() << " findes allerede\n\n";
    }
  }

  // The date: the one its voucher opened with, inside the year, and neither
  // the year's first or last day nor older than the old-voucher limit unless
  // the settings allow it.
  if (date != voucher_date_) return {Heading_fault::other_date, date};
  // Both end days lie inside the year: once the setting allows them, the range test below lets
  // them through. In a year from 1 January to 31 December, 2 January needs no permission and 1
  // January does.
  if ((date == first_day_ || date == last_day_) && !temporary_.allow_first_and_last_day)
    return {Heading_fault::first_or_last_day, date};
  if (date < first_day_ || date > last_day_) return {Heading_fault::outside_year, date};
  // The limit is added to the voucher's date and the result compared with today. With a limit of
  // 30 days a voucher of 1 March gives 31 March: it is accepted on 31 March and refused from 1
  // April, so a voucher exactly as old as the limit still passes.
  Simple_date oldest = date;
  oldest.add_days(general_.old_voucher_days);
  if (oldest < today_ && !temporary_.allow_old_vouchers) return {Heading_fault::old, date};

  // A text, as the journal would hold it: one of blanks alone is none.
  if (reads_back_empty(entry.text)) return {Heading_fault::no_text, date};
  return {Heading_fault::none, date};
}

Simple_date Daybook_walk::heading(const Daybook_entry& entry, const Transaction_or_invoice_number& key) {
  const Heading heading = judge_heading(entry, key);
  switch (heading.fault) {
    case Heading_fault::none: break;
    case Heading_fault::voucher_number:
      throw Journal::daybook_error("Ugyldigt bilagsnummer " + in_quotes(entry.voucher), n_);
    // Reading the same text again fails as it did in judge_heading. The break is there for form:
    // were it reached, an unset date would go on as the line's date.
    case Heading_fault::date: read_line_date(entry.date); break;  // throws the date reader's own words
    case Heading_fault::reused_voucher_number: throw Journal::transaction_number_reused(key, n_);
    case Heading_fault::other_date:
      throw Journal::daybook_error("Datoen " + heading.date.to_string() +
                                       " stemmer ikke med øvrige poster for bilag " + entry.voucher,
                                   n_);
    case Heading_fault::first_or_last_day: throw Journal::first_day_last_day_error(n_);
    case Heading_fault::outside_year:
      throw Journal::daybook_error("Datoen " + in_quotes(entry.date) + " er udenfor regnskabsåret", n_);
    case Heading_fault::old:
      throw Journal::late_entry(
          "Bilagets dato ligger mere end " + std::to_string(general_.old_voucher_days) + " dage tilbage", n_);
    case Heading_fault::no_text: throw Journal::daybook_error("Tekst mangler", n_);
  }
  return heading.date;
}

// Checks one line and adds one to three postings to the open voucher: the net, the VAT if any, and
// the counter amount if the line names a counter account. A gross of 1000.00 with 25 percent fully
// deductible VAT gives 800.00, 200.00 and -1000.00. The heading comes first, because it opens the
// voucher that the later steps add to and name in their warnings.
void Daybook_walk::line(const Daybook_entry& entry) {
  const Transaction_or_invoice_number key(entry.voucher);
  const Simple_date date = heading(entry, key);

  // The account or invoice posted on; an invoice other than the one being
  // made must exist, and one issued after the line's date is warned of.
  const Daybook_line_account line_account = daybook_line_account(book_, entry.account, n_);
  const Account_or_invoice_number& account = line_account.key;
  const Account_description& description = line_account.description;
  if (account.is_invoice()) {
    const Invoice_number invoice = account.invoice();
    // While an invoice is being made, its own number is the one invoice the lines may post on. It
    // cannot be looked up, since Journal::check has refused a new number that is already among the
    // invoices.
    if (new_invoice_.is_valid()) {
      check_invariant(invoice == new_invoice_, "check", "ain == new_invoice");
    } else {
      auto found = invoices_.find(invoice);
      if (found == invoices_.end())
        throw Journal::daybook_error("Faktura eller kreditnota " + in_quotes(invoice.to_string()) + " findes ikke", 0);
      if (warnings_ && found->second.invoice_date > date)
        *warnings_ << "bilag " << voucher_number_.to_string() << ": " << invoice.to_string()
                   << " var ikke udstedt på transaktionsdatoen " << entry.date << "\n\n";
    }
  }

  // The amount, and the VAT its code splits off.
  const Money gross = daybook_line_amount(entry.debit, entry.credit, n_);
  const Daybook_line_vat vat_rule = daybook_line_vat(book_, vat_codes_, entry.vat_code, line_account, date, n_);
  const auto [net, vat] = split_daybook_line_amount(gross, vat_rule);

  // Warnings that refuse nothing: income on an expense account or the
  // reverse, and how a payment settles its invoice.
  if (warnings_ && !net.is_null() && account.is_account()) {
    const std::string number_text = description.number.to_string();
    if (net.hundredths() < 0 && description.type == Account_type::expense)
      *warnings_ << opening() << ": Der er posteret en indtægt på konto " << number_text
                 << ", der normalt anvendes til omkostninger\n\n";
    if (net.hundredths() > 0 && description.type == Account_type::income)
      *warnings_ << opening() << ": Der er posteret en omkostning på konto " << number_text
                 << ", der normalt anvendes til indtægter\n\n";
  }
  // For an invoice the net equals the gross, as a VAT code on an invoice line has been refused
  // above. An invoice being made is left out, having no earlier balance to settle.
  if (warnings_ && account.is_invoice() && !new_invoice_.is_valid())
    journal_.check_invoice_settlement(book_, invoices_, voucher_number_, account.invoice(), net, invoice_balances_, n_,
                                      *warnings_);

  // The line's postings, their text as the journal file gives it back,
  // so that what the check shows is what posting stores.
  const std::string text = csv::read_back_field(entry.text);
  pending_.push_back(Posting{key, date, text, account, net});
  voucher_balance_ += net;
  // The VAT posting shares the voucher number, date and text of the net posting, and both go into
  // the balance, which thus grows by the full gross.
  if (vat_rule.posts) {
    pending_.push_back(Posting{key, date, text, Account_or_invoice_number(vat_rule.account), vat});
    voucher_balance_ += vat;
  }

  if (!entry.contra_account.empty()) counter_account(entry, text, key, account, date, gross);
}

void Daybook_walk::counter_account(const Daybook_entry& entry, const std::string& text,
                                   const Transaction_or_invoice_number& voucher_key,
                                   const Account_or_invoice_number& key, const Simple_date& date, const Money& gross) {
  const Account_or_invoice_number counter = daybook_line_counter_account(book_, entry.contra_account, key, n_);
  if (counter.is_account()) {
    if (warnings_) {
      const Account_description description = layout_.get(counter.account());
      const std::string number_text = description.number.to_string();
      if (description.is_operating_account())
        *warnings_ << opening() << ": Konto " << number_text << ","
                   << "der er angivet som bank/kasse,\n"
                   << "er en driftkonto og ikke en statuskonto.\n"
                   << "Vær opmærksom på at momskode for bank/kasse IKKE tages i betragtning\n\n";
      // The tests are the reverse of those in line(): the counter account gets the negated gross,
      // so a negative gross is a debit here and therefore a cost.
      if (gross.hundredths() < 0 && description.type == Account_type::income)
        *warnings_ << opening() << ": Der er posteret en omkostning på konto " << number_text
                   << ", der normalt anvendes til indtægter\n\n";
      if (gross.hundredths() > 0 && description.type == Account_type::expense)
        *warnings_ << opening() << ": Der er posteret en indtægt på konto " << number_text
                   << ", der normalt anvendes til omkostninger\n\n";
    }
  } else {
    // The lines that make a new invoice may name accounts as counter accounts, but no invoice.
    check_invariant(!new_invoice_.is_valid(), "check", "!new_invoice.is_valid()");
    const Invoice_number invoice = counter.invoice();
    auto found = invoices_.find(invoice);
    if (found == invoices_.end())
      throw Journal::daybook_error("Faktura/Kreditnota " + in_quotes(invoice.to_string()) + " findes ikke", n_);
    // Stricter than for the line's own invoice, where a later issue date gives a warning and the
    // line is still accepted.
    if (found->second.invoice_date > date)
      throw Journal::daybook_error(invoice_kind_text(found->second) + " " + invoice.to_string() +
                                       " var ikke udstedt på transaktionsdatoen " + entry.date,
                                   0);
    if (warnings_)
      journal_.check_invoice_settlement(book_, invoices_, voucher_number_, invoice, -gross, invoice_balances_, n_,
                                        *warnings_);
  }
  // The gross has not been checked as a whole: net and VAT can each keep within the bound while
  // their sum goes beyond it, and this posting carries the sum.
  const Money counter_amount = -gross;
  counter_amount.check_within_bounds();
  pending_.push_back(Posting{voucher_key, date, text, counter, counter_amount});
  // Takes out what line() added as net and VAT, so a line with a counter account leaves the
  // voucher's balance unchanged.
  voucher_balance_ -= gross;
}

void Daybook_walk::close_or_continue(std::size_t next_line) {
  if (next_line < daybook_.size()) {
    const Daybook_entry& next = daybook_[next_line];
    // The same number text continues the voucher. Where reuse is allowed, another date under the
    // same number starts a new voucher; where it is not, the line stays in this voucher and
    // judge_heading refuses it for its date.
    bool continues = next.voucher == voucher_text_;
    // A bad date closes the voucher here; the next line then reports it
    // under its own number.
    if (continues && temporary_.allow_reused_voucher_number)
      continues = try_parse_date(next.date) == voucher_date_;
    if (continues) return;
  }
  logging::log_debug() << "daybook line " << static_cast<int>(n_) << " finishing transation " << voucher_text_ << " for date "
              << voucher_date_.to_string();
  // Judged on closing alone, since a voucher spread over several lines may be out of balance until
  // its last one.
  if (!voucher_balance_.is_null())
    throw Journal::daybook_error("Bilagsnummer " + voucher_number_.to_string() + " balancerer ikke for datoen " +
                                     voucher_date_.to_string() + " - ubalancen er " + voucher_balance_.to_string() +
                                     " kr",
                                 n_);
  result.insert(result.end(), pending_.begin(), pending_.end());
  pending_.clear();
  // Makes the next line open a voucher. Its number, date and balance are set anew in
  // judge_heading.
  voucher_open_ = false;
}

}  // namespace

std::vector<Attached_voucher_file> attached_voucher_files(const Daybook_vouchers& vouchers) {
  std::vector<Attached_voucher_file> files;
  files.reserve(vouchers.voucher_list().size());
  for (const Daybook_voucher_record& record : vouchers.voucher_list())
    files.push_back(Attached_voucher_file{record.transaction_number, path_to_utf8(record.original_filename)});
  return files;
}

// Works out the postings without changing the journal. The walk must finish before the files are
// looked at, since they are matched against the vouchers it opened. Files without any daybook
// lines are accepted and give no postings, provided their vouchers are already posted.
std::vector<Posting> Journal::check(const Book& book, const std::vector<Daybook_entry>& daybook,
                                    const std::vector<Attached_voucher_file>& voucher_files,
                                    const Invoices& invoices, const Invoice_number& new_invoice,
                                    const Vat_codes& vat_codes, const Simple_date& first_day,
                                    const Simple_date& last_day, const General_settings& general_settings,
                                    const Temporary_settings& temporary_settings, std::ostream* warnings) const {
  // What refuses the daybook before any line is read.
  if (daybook.empty() && voucher_files.empty())
    throw daybook_error("Ingen kladdeposter eller bilagsfiler fundet", 0);
  if (new_invoice.is_valid() && invoices.count(new_invoice) != 0)
    throw daybook_error("Faktura eller kreditnota " + in_quotes(new_invoice.to_string()) + " findes allerede", 0);

  Daybook_walk walk(*this, book, daybook, invoices, new_invoice, vat_codes, first_day, last_day, general_settings,
                    temporary_settings, warnings);
  walk.run();

  // The voucher files, in key order: each belongs to a voucher of this
  // daybook or to one posted before.
  std::vector<const Attached_voucher_file*> files;
  files.reserve(voucher_files.size());
  for (const Attached_voucher_file& file : voucher_files) files.push_back(&file);
  // Sorting pointers leaves the caller's list as it is, and a stable sort keeps files of the same
  // voucher in their given order, so messages come in a fixed order.
  std::stable_sort(files.begin(), files.end(), [](const Attached_voucher_file* a, const Attached_voucher_file* b) {
    return a->transaction_number < b->transaction_number;
  });
  std::set<Transaction_or_invoice_number> with_files;
  for (const Attached_voucher_file* file : files) {
    const Transaction_or_invoice_number& key = file->transaction_number;
    if (!key.is_valid()) {
      if (warnings)
        *warnings << "Der er ikke angivet bilags- eller fakturanummer for filen "
                  << in_visible_quotes(file->original_filename) << "; den vil derfor blive oversprunget\n\n";
      continue;
    }
    // Recorded before the tests below, so that a voucher of this daybook with a file is left out
    // of the closing warnings about missing files.
    with_files.insert(key);
    if (walk.opened.count(key) != 0) continue;
    // A file whose voucher is neither opened here nor posted before refuses the whole daybook,
    // whether or not warnings are wanted.
    if (!transaction_exists(key)) {
      if (key.is_transaction())
        throw std::runtime_error("Bilagsfilen " + in_visible_quotes(file->original_filename) + " hører til bilag " +
                                 key.to_string() + ", som ikke findes i kassekladden og ikke tidligere er bogført\n");
      throw std::runtime_error("Bilagsfilen " + in_visible_quotes(file->original_filename) + " hører til faktura " +
                               key.to_string() + ", som ikke er bogført\n");
    }
    if (warnings) {
      if (key.is_transaction())
        *warnings << "Bilagsfilen " << in_visible_quotes(file->original_filename) << " hører til bilag "
                  << key.to_string() << ", som ikke findes i kassekladden men er bogført tidligere\n\n";
      else
        *warnings << "Bilagsfilen " << in_visible_quotes(file->original_filename) << " hører til faktura "
                  << key.to_string() << ", som er bogført tidligere\n\n";
    }
  }
  if (warnings) {
    for (const Transaction_or_invoice_number& key : walk.opened) {
      if (with_files.count(key) == 0) *warnings << "Der er ingen bilagsfil for bilag " << key.to_string() << "\n\n";
    }
  }
  // A member of a local object is not moved by a plain return, which would copy the postings. The
  // walk is not used after this.
  return std::move(walk.result);
}

namespace {

// Judges a line as if it stood alone, with a walk of its own so that no state passes from one line
// to the next. The empty daybook is not walked, since run is not called, and the null stream turns
// warnings off.
bool refused_on_its_own(const Book& book, const Daybook_entry& line, const Simple_date& today, bool heading_only) {
  static const std::vector<Daybook_entry> no_other_lines;
  static const Invoice_number no_new_invoice;
  Daybook_walk walk(book.get_journal(), book, no_other_lines, book.get_invoices(), no_new_invoice,
                    book.get_vat_codes(), book.get_start_date(), book.get_end_date(), book.get_general_settings(),
                    book.get_temporary_settings(), nullptr, today);
  return walk.refuses(line, heading_only);
}

}  // namespace

// Covers the heading, account, amount, VAT and counter account, but not whether the voucher
// balances. Blank lines, which run passes over, are judged here like others.
bool daybook_line_refused(const Book& book, const Daybook_entry& line, const Simple_date& today) {
  return refused_on_its_own(book, line, today, false);
}

bool daybook_line_heading_refused(const Book& book, const Daybook_entry& line, const Simple_date& today) {
  return refused_on_its_own(book, line, today, true);
}

// Warns when a payment leaves an invoice open or goes beyond its balance. Take an invoice with
// 1000.00 outstanding and two payments of 500.00: the first takes it to 500.00 and is warned of as
// not settling, the second reaches zero and passes silently, and a third finds it already settled.
void Journal::check_invoice_settlement(const Book& book, const Invoices& invoices,
                                       const Transaction_or_invoice_number& voucher, const Invoice_number& invoice,
                                       const Money& amount, std::map<Invoice_number, Money>& running_balances,
                                       std::uint32_t line_number, std::ostream& warnings) const {
  const Invoice found = get_invoice(invoices, invoice);
  const Account_or_invoice_number key(invoice);
  // An invoice with no postings in the journal has no balance to settle: nothing is warned of, and
  // no running balance is started for it.
  if (const Account_slot* s = slot(pack_key(key)); s == nullptr || s->positions.empty()) return;
  auto running = running_balances.find(invoice);
  // Earlier lines of the same daybook are not in the journal yet, so their effect comes from the
  // running balance. Starting from the journal at every line would judge a second payment as if
  // the first had not been made.
  const Money before = running != running_balances.end() ? running->second : invoice_balance(book, invoice);
  const Money after = before + amount;
  const std::string opening = "kassekladde linje " + std::to_string(line_number) + ", bilag " +
                              (voucher.is_invoice() ? std::string{} : voucher.to_string());
  const std::string number = invoice.to_string();
  // The sign of the total tells an invoice from a credit note, whose balance runs up from below
  // zero. With -400.00 outstanding, posting 300.00 leaves -100.00 unsettled, 400.00 settles it,
  // and 500.00 goes 100.00 too far.
  if (found.total.hundredths() >= 0) {
    if (before.is_null())
      warnings << opening << ": Faktura " << number << " er allerede udlignet\n\n";
    else if (after.hundredths() > 0)
      warnings << opening << ": Posteringen udligner ikke faktura " << number << "\n\n";
    else if (after.hundredths() < 0)
      warnings << opening << ": Beløbet er højere end saldoen for faktura " << number << "\n\n";
  } else {
    if (after.hundredths() < 0)
      warnings << opening << ": Posteringen udligner ikke kreditnota " << number << "\n\n";
    else if (after.hundredths() > 0)
      warnings << opening << ": Beløbet er højere end saldo for kreditnota " << number << "\n\n";
  }
  running_balances[invoice] = after;
}

}  // namespace sarnik
