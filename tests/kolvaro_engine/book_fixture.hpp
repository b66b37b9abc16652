#pragma once
// A small book held in memory for the journal tests: a chart with every kind
// of account, a few VAT codes and invoices, financial year 2024.
#include <string>
#include <vector>

#include "kolvaro_engine/book.hpp"
#include "kolvaro_engine/journal_entry.hpp"

namespace sarnik {

// The tests' way into a book's parts without a book folder.
class Book_test_access {
 public:
  static void set_name(Book& book, std::string name) { book.name = std::move(name); }
  static void set_dates(Book& book, const Simple_date& first, const Simple_date& last) {
    book.start_date = first;
    book.end_date = last;
  }
  static Layout& layout(Book& book) { return book.layout; }
  static Vat_codes& vat_codes(Book& book) { return book.vat_codes; }
  static Journal& journal(Book& book) { return book.journal; }
  static Vouchers& vouchers(Book& book) { return book.vouchers; }
  static Invoices& invoices(Book& book) { return book.invoices; }
  static Debtor_accounting_data& debtor_accounting(Book& book) { return book.debtor_accounting; }
  static Metadata& metadata(Book& book) { return book.metadata; }
  static void set_owner(Book& book, Kolvaro_user_files& files, Book_owner owner) {
    book.user_files = &files;
    book.name = owner.get_name();
    book.folder = owner.get_folder();
    book.owner.emplace(std::move(owner));
  }
  static Customers& customers(Book& book) { return book.customers; }
  static std::vector<Product>& products(Book& book) { return book.products; }
  static void set_states(Book& book, bool closed, bool read_only) {
    book.closed = closed;
    book.read_only = read_only;
  }
  static std::vector<Daybook_entry>& post_close_entries(Book& book) { return book.post_close_entries; }
  static Journaled_daybook_entries& journaled_daybook_entries(Book& book) {
    return book.journaled_daybook_entries;
  }
  static std::vector<Daybook_entry>& daybook(Book& book) { return book.daybook; }
  // The settings must outlive the book.
  static void set_settings(Book& book, const General_settings& general, const Temporary_settings& temporary) {
    book.general_settings = &general;
    book.temporary_settings = &temporary;
  }
};

namespace test {

inline Account_description test_account(int n, const std::string& name, Account_type type,
                                        const std::string& vat_code = "-", int sum_from = 0,
                                        const std::string& shortcut = "") {
  return Account_description(Account_number{n}, name, type, shortcut, vat_code,
                             sum_from == 0 ? Account_number{} : Account_number{sum_from}, false,
                             ERST_account_number{});
}

inline void add_vat_spec(Vat_codes& codes, const std::string& code, const std::string& account, float rate,
                         float factor) {
  Vat_code spec;
  spec.code = code;
  spec.vat_account = account;
  spec.valid_from = Simple_date(2000, 1, 1);
  spec.percentage = rate;
  spec.deduction_factor = factor;
  codes.specs_per_code[code].insert(spec);
}

// Income 1000 (VAT S), 1010 (VAT N, 0 %), 1100 (no VAT); expense 1200 (VAT K,
// factor 0.5), 1300 (no VAT), 1310 (VAT code "-" but typed "S" elsewhere);
// sum 1999 over 1000..1998; text 2000; assets 5000 bank ("bank"), 5100
// debtors ("&deb"), 5200 cash; liabilities 6000 and 6100 (VAT); sum 6999 over
// 5000..6998. VAT codes: S 25 % on 6000, K 25 % factor 0.5 on 6100, N 0 %,
// T on the text account 2000, D on the debtor account, X on an unknown
// account and E on the sum account 1999 (named); the income accounts 1020 to
// 1060 carry T, D, X, E and the undefined Q.
inline void fill_test_book(Book& book, bool debtor_accounting = false) {
  Book_test_access::set_name(book, "Testbog");
  Book_test_access::set_dates(book, Simple_date(2024, 1, 1), Simple_date(2024, 12, 31));
  Layout& layout = Book_test_access::layout(book);
  layout.add_account(test_account(1000, "Salg", Account_type::income, "S"));
  layout.add_account(test_account(1010, "Salg nulmoms", Account_type::income, "N"));
  layout.add_account(test_account(1020, "Salg T", Account_type::income, "T"));
  layout.add_account(test_account(1030, "Salg D", Account_type::income, "D"));
  layout.add_account(test_account(1040, "Salg X", Account_type::income, "X"));
  layout.add_account(test_account(1050, "Salg E", Account_type::income, "E"));
  layout.add_account(test_account(1060, "Salg Q", Account_type::income, "Q"));
  layout.add_account(test_account(1100, "Salg uden moms", Account_type::income));
  layout.add_account(test_account(1200, "Varekøb", Account_type::expense, "K"));
  layout.add_account(test_account(1300, "Husleje", Account_type::expense));
  layout.add_account(test_account(1999, "Resultat", Account_type::sum_income, "-", 1000));
  layout.add_account(test_account(2000, "Overskrift", Account_type::text, ""));
  layout.add_account(test_account(5000, "Bankkonto", Account_type::asset, "-", 0, "bank"));
  layout.add_account(test_account(5100, "Debitorer", Account_type::asset, "-", 0, "&deb"));
  layout.add_account(test_account(5200, "Kasse", Account_type::asset));
  layout.add_account(test_account(5999, "Sum omsætningsaktiver", Account_type::sum_assets, "-", 5000));
  layout.add_account(test_account(6000, "Salgsmoms", Account_type::liability));
  layout.add_account(test_account(6100, "Købsmoms", Account_type::liability));
  layout.add_account(test_account(6999, "Sum status", Account_type::sum_liabilities, "-", 5000));
  Vat_codes& codes = Book_test_access::vat_codes(book);
  add_vat_spec(codes, "S", "6000", 25.0f, 1.0f);
  add_vat_spec(codes, "K", "6100", 25.0f, 0.5f);
  add_vat_spec(codes, "N", "6000", 0.0f, 1.0f);
  add_vat_spec(codes, "T", "2000", 25.0f, 1.0f);
  add_vat_spec(codes, "D", "5100", 25.0f, 1.0f);
  add_vat_spec(codes, "X", "9999", 25.0f, 1.0f);
  add_vat_spec(codes, "E", "Resultat", 25.0f, 1.0f);
  if (debtor_accounting) {
    Debtor_accounting_data& debtor = Book_test_access::debtor_accounting(book);
    debtor.used = true;
    debtor.debtor_account = Account_number{5100};
    debtor.next_invoice_number = Invoice_number{20};
  }
}

inline Invoice test_invoice(int number, const Simple_date& date, const char* total) {
  Invoice invoice;
  invoice.customer_uuid = "kunde-1";
  invoice.number = Invoice_number{number};
  invoice.invoice_date = date;
  invoice.due_date = date;
  invoice.total = Money(total);
  return invoice;
}

inline Posting test_posting(int voucher, const Simple_date& date, const std::string& text, const char* account,
                            const char* amount) {
  return Posting{Transaction_or_invoice_number(std::to_string(voucher)), date, text,
                 Account_or_invoice_number(account), Money(amount)};
}

}  // namespace test
}  // namespace sarnik
