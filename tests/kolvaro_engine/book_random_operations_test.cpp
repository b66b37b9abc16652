// A user's book driven at random through its public operations (daybook
// lines with random amounts and dates, commits of the daybook and of
// invoices, chart, customer and product edits, dates and name, read-only and
// closed states, debtor accounting, post-close entries, comments), with a
// failure injected at a random file-layer call of some steps. After every
// step the book is closed and opened again from its folder, and what opens
// must be the book that was in memory: no sequence of operations may leave a
// folder that does not open, nor one that opens as another book. A refused or
// failed operation leaves the book as it was. Fixed seeds keep every run
// the same.
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <functional>
#include <iostream>
#include <map>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "foundation/fault_injection.hpp"
#include "foundation/file_system.hpp"
#include "kolvaro_engine/book.hpp"
#include "kolvaro_engine/book_fixture.hpp"
#include "kolvaro_engine/stored_book_fixture.hpp"
#include "kolvaro_engine/voucher_fixture.hpp"

namespace sarnik {
namespace {

namespace fs = std::filesystem;

// Everything of a book that its files hold, as one comparable value.
struct Book_picture {
  std::string name;
  Simple_date start_date;
  Simple_date end_date;
  bool closed = false;
  bool read_only = false;
  Debtor_accounting_data debtor_accounting;
  Metadata metadata;
  Lineage lineage;
  Layout layout;
  Vat_codes vat_codes;
  std::vector<Daybook_entry> daybook;
  std::vector<Journal_entry> journal;
  Journaled_daybook_entries journaled_daybook_entries;
  std::vector<Daybook_entry> post_close_entries;
  std::vector<std::vector<std::string>> customers;
  std::vector<std::vector<std::string>> products;
  std::vector<std::vector<std::string>> invoices;
  std::map<std::string, std::string> company_information;
  std::vector<std::string> daybook_vouchers;  // key, sequence, name and proxy
  std::vector<std::string> vouchers;          // key and name
  friend bool operator==(const Book_picture&, const Book_picture&) = default;
};

Book_picture picture_of(const Book& book) {
  Book_picture p;
  p.name = book.get_name();
  p.start_date = book.get_start_date();
  p.end_date = book.get_end_date();
  p.closed = book.is_closed();
  p.read_only = book.is_read_only();
  p.debtor_accounting = book.get_debtor_accounting_data();
  // A key without a value is not written, and reads as the empty value.
  p.metadata = book.get_metadata();
  std::erase_if(p.metadata.metadata_map, [](const auto& entry) { return entry.second.empty(); });
  p.lineage = book.get_lineage();
  p.layout = book.get_layout();
  p.vat_codes = book.get_vat_codes();
  p.daybook = book.get_daybook();
  for (const Journal_entry& entry : book.get_journal()) p.journal.push_back(entry);
  p.journaled_daybook_entries = book.get_journaled_daybook_entries();
  p.post_close_entries = book.get_post_close_entries();
  for (const Customer& customer : book.get_customers().all()) p.customers.push_back(customer_to_row(customer));
  for (const Product& product : book.get_products()) p.products.push_back(product_to_row(product));
  for (const auto& [number, invoice] : book.get_invoices()) p.invoices.push_back(invoice_to_row(invoice));
  p.company_information = book.get_company_information();
  for (const Daybook_voucher_record& r : book.get_daybook_vouchers().voucher_list())
    p.daybook_vouchers.push_back(r.transaction_number.to_string() + " " + std::to_string(r.sequence_number) + " " +
                                 r.original_filename.string() + " " + r.proxy_filename);
  for (const Voucher_record& r : book.get_vouchers().voucher_list())
    p.vouchers.push_back(r.transaction_number.to_string() + " " + r.filename);
  return p;
}

// Where two pictures differ, for the failure message.
std::string differences(const Book_picture& a, const Book_picture& b) {
  std::string text;
  const auto note = [&](bool same, const char* part) {
    if (!same) text += std::string(text.empty() ? "" : ", ") + part;
  };
  note(a.name == b.name, "name");
  note(a.start_date == b.start_date && a.end_date == b.end_date, "dates");
  note(a.closed == b.closed && a.read_only == b.read_only, "states");
  note(a.debtor_accounting == b.debtor_accounting, "debtor accounting");
  note(a.metadata == b.metadata, "metadata");
  if (!(a.metadata == b.metadata)) {
    for (const auto& [key, value] : a.metadata.metadata_map)
      if (b.metadata.value(key) != value) text += " [" + key + ": " + value + " / " + b.metadata.value(key) + "]";
    for (const auto& [key, value] : b.metadata.metadata_map)
      if (!a.metadata.metadata_map.contains(key)) text += " [" + key + " only in second: " + value + "]";
  }
  note(a.lineage == b.lineage, "lineage");
  note(a.layout == b.layout, "chart");
  note(a.vat_codes == b.vat_codes, "VAT codes");
  if (!(a.vat_codes == b.vat_codes)) {
    for (const Book_picture* p : {&a, &b}) {
      std::ostringstream written;
      write_vat_codes(written, p->vat_codes);
      text += " {" + written.str() + "}";
    }
  }
  note(a.daybook == b.daybook, "daybook");
  note(a.journal == b.journal, "journal");
  note(a.journaled_daybook_entries == b.journaled_daybook_entries, "posted daybook lines");
  note(a.post_close_entries == b.post_close_entries, "post-close entries");
  note(a.customers == b.customers, "customers");
  note(a.products == b.products, "products");
  note(a.invoices == b.invoices, "invoices");
  note(a.company_information == b.company_information, "company");
  note(a.daybook_vouchers == b.daybook_vouchers, "daybook voucher files");
  note(a.vouchers == b.vouchers, "voucher files");
  return text;
}

Layout start_chart() {
  using test::test_account;
  Layout chart;
  chart.add_account(test_account(1000, "Salg", Account_type::income, "S"));
  chart.add_account(test_account(1100, "Salg uden moms", Account_type::income, ""));
  chart.add_account(test_account(1200, "Varekøb", Account_type::expense, "K"));
  chart.add_account(test_account(1300, "Husleje", Account_type::expense, ""));
  chart.add_account(test_account(1999, "Resultat", Account_type::sum_income, "", 1000));
  chart.add_account(test_account(2000, "Status", Account_type::text, ""));
  chart.add_account(test_account(5000, "Bankkonto", Account_type::asset, "", 0, "bank"));
  chart.add_account(test_account(5100, "Debitorer", Account_type::asset, "", 0, ""));
  chart.add_account(test_account(5200, "Kasse", Account_type::asset, "", 0, "kas"));
  chart.add_account(test_account(6000, "Salgsmoms", Account_type::liability, ""));
  chart.add_account(test_account(6100, "Købsmoms", Account_type::liability, ""));
  return chart;
}

// The random user. Every choice comes from the generator, so a seed gives
// one run, step by step the same.
class Random_user {
 public:
  explicit Random_user(std::uint32_t seed) : random_(seed) {}

  int below(int n) { return std::uniform_int_distribution<int>(0, n - 1)(random_); }
  bool chance(int percent) { return below(100) < percent; }
  template <class T>
  const T& pick(const std::vector<T>& items) {
    return items[static_cast<std::size_t>(below(static_cast<int>(items.size())))];
  }
  Journaled_daybook_entry pick(const Journaled_daybook_entries& lines) {
    return lines[static_cast<std::size_t>(below(static_cast<int>(lines.size())))];
  }

  std::string amount() {
    if (chance(60)) return std::to_string(1 + below(100000)) + "," + std::to_string(10 + below(90));
    static const std::vector<std::string> amounts = {
        "100",   "100,00",        "1.234,56",       "0,01",           "-50",          "0",
        "12,5",  "9.999.999,99",  "10000000000000", "10000000000001", "-10000000000001",
        "abc",   "",              "1,234.50",       "-10000000000000", "9999999999999,99"};
    return pick(amounts);
  }
  std::string date() {
    static const std::vector<std::string> odd = {"2024-01-01", "2024-12-31", "2023-12-31", "2025-01-01",
                                                 "32/13",      "",           "1.2.2024",   "2025-06-30"};
    if (chance(8)) return pick(odd);
    return Simple_date(2024, 1 + below(12), 1 + below(28)).to_string();
  }
  std::string text() {
    static const std::vector<std::string> texts = {"Husleje",        "Salg af æbler", "Køb; kontorartikler",
                                                   "\"Citat\" i tekst", "Ørn & Co",    "a b c",
                                                   "x",              "F12",           "Tekst med, komma"};
    return pick(texts);
  }
  // Names and shortcuts as a user might type them, one in four awkward.
  std::string name() {
    static const std::vector<std::string> plain = {"Renter", "Gebyrer", "Moms",   "Fragt", "Porto",  "Kasse 2",
                                                   "Løn",    "Hansen",  "Jensen", "Ørum",  "Åbenrå", "Kontor"};
    if (chance(75)) return pick(plain) + (chance(50) ? " " + std::to_string(below(50)) : "");
    static const std::vector<std::string> names = {
        "Renter",  "Gebyrer", "Salg",    "bank",   "   ",   "\x01",     "F7",     "f1 kasse", "Kasse 2",
        "æble;pære", "Moms",  "Fragt", "Porto", std::string(260, 'r') + "1", std::string(260, 'r') + "2",
        " Løn ",   "",        "&deb",    "kas"};
    return pick(names);
  }
  // A customer's name goes into journal comments, whose texts the file
  // holds up to 256 characters: no longer names here.
  std::string customer_name() {
    std::string text = name();
    return text.size() > 100 ? text.substr(text.size() - 100) : text;
  }
  std::string account_text() {
    static const std::vector<std::string> good = {"1000", "Salg", "1100", "1200", "1300", "husleje", "5200", "kas"};
    if (chance(80)) return pick(good);
    static const std::vector<std::string> accounts = {"1000", "Salg", "1100", "1200", "1300", "husleje", "5200",
                                                      "kas",  "2000", "1999", "9999", "6000", "F1",      "F2",
                                                      "7000", "",     "5000"};
    return pick(accounts);
  }
  std::string counter_account_text() {
    if (chance(60)) return "bank";
    static const std::vector<std::string> accounts = {"bank", "5000", "5200", "6000", "", "1300", "F1", "2000"};
    return pick(accounts);
  }
  std::string vat_code() {
    static const std::vector<std::string> codes = {"", "", "", "S", "K", "-", "X"};
    return pick(codes);
  }

  Daybook_entry line(const std::string& voucher) {
    // Most lines are what a careful user types; the others may hold anything.
    if (chance(85)) {
      static const std::vector<std::string> accounts = {"1000", "Salg", "1100", "1300", "husleje", "kas"};
      Daybook_entry entry{voucher, Simple_date(2024, 2 + below(10), 1 + below(28)).to_string(), text(),
                          pick(accounts), "", "", "", "bank"};
      if (entry.account == "1000" && chance(50)) entry.vat_code = "S";
      (chance(70) ? entry.debit : entry.credit) = std::to_string(1 + below(100000)) + "," + std::to_string(10 + below(90));
      return entry;
    }
    Daybook_entry entry{voucher, date(), text(), account_text(), vat_code(), "", "", counter_account_text()};
    (chance(70) ? entry.debit : entry.credit) = amount();
    if (chance(5)) entry.debit = entry.credit = "1";
    return entry;
  }
  // A daybook of a few vouchers, most of them new numbers, one line each with
  // a counter account (or two lines that should balance).
  std::vector<Daybook_entry> daybook() {
    std::vector<Daybook_entry> lines;
    const int vouchers = 1 + below(3);
    for (int i = 0; i < vouchers; ++i) {
      const std::string voucher = chance(85) ? std::to_string(next_voucher_++) : std::to_string(1 + below(5));
      Daybook_entry first = line(voucher);
      lines.push_back(first);
      if (first.contra_account.empty()) {
        Daybook_entry second = first;
        second.account = chance(80) ? "bank" : account_text();
        std::swap(second.debit, second.credit);
        lines.push_back(second);
      }
      if (chance(10)) lines.push_back(Daybook_entry{});
    }
    return lines;
  }

  Account_type account_type() { return static_cast<Account_type>(below(10)); }

 private:
  std::mt19937 random_;
  int next_voucher_ = 1;
};

// One run: a book in a scratch data folder (beside another book whose name
// a rename may try), driven for `steps` steps.
void run_random_user(std::uint32_t seed, int steps) {
  testing::Unsynced_files unsynced;
  test::Stored_books data;
  data.general.old_voucher_days = 20000;  // the 2024 dates are not old
  Random_user user(seed);
  Vat_codes codes;
  test::add_vat_spec(codes, "S", "6000", 25.0f, 1.0f);
  test::add_vat_spec(codes, "K", "6100", 25.0f, 0.5f);
  data.create("Anden", start_chart());
  Book book = Book::create_new_book(data.files, data.general, data.temporary, "Bog 2024", Simple_date(2024, 1, 1),
                                    Simple_date(2024, 12, 31), start_chart(), codes, {}, Customers{}, {},
                                    Invoices{}, Debtor_accounting_data{}, {{"firmanavn", "Firma ApS"}});
  const fs::path outside = data.folder / "udenfor";
  fs::create_directory(outside);
  int next_customer = 1;
  int next_product = 1;
  int transfers = 0;

  struct Operation {
    const char* name;
    int weight;
    std::function<void()> run;
  };
  const std::vector<Operation> operations = {
      {"commit daybook", 20,
       [&] {
         bool posted = false;
         std::set<Transaction_or_invoice_number> moved;
         book.commit_daybook_and_vouchers(user.daybook(), book.get_daybook_vouchers(), posted, moved);
       }},
      {"update daybook", 6, [&] { book.update_daybook(user.daybook()); }},
      {"commit invoice", 8,
       [&] {
         if (!book.debtor_accounting_is_used() || book.get_customers().size() == 0) return;
         Invoice invoice;
         invoice.customer_uuid = user.pick(book.get_customers().all()).internal_uuid;
         invoice.number = user.chance(90) ? book.get_next_invoice_number() : Invoice_number(1 + user.below(3));
         invoice.invoice_date = user.chance(95) ? Simple_date(2024, 1 + user.below(12), 1 + user.below(28)) : Simple_date{};
         invoice.due_date = user.chance(50) ? Simple_date(2025, 1, 1 + user.below(28)) : Simple_date{};
         const std::string amount = user.amount();
         try {
           invoice.total = Money(std::string_view{amount});
         } catch (const std::exception&) {
           invoice.total = Money::from_hundredths(Money::max_read_back_hundredths + 1);
         }
         const std::string key = invoice.number.to_string();
         const std::vector<Daybook_entry> lines = {
             Daybook_entry{key, invoice.invoice_date.to_string(), "Faktura", key, "", amount, "", "1000"}};
         Daybook_vouchers no_files;
         book.commit_invoice(invoice, lines, no_files, user.chance(70));
       }},
      {"add account", 6,
       [&] {
         const Account_type type = user.account_type();
         const int number = user.chance(80) ? 7000 + user.below(100) : 1000 + 100 * user.below(10);
         const Account_number sum_from = is_sum_type(type) ? Account_number{std::max(1, number - 1 - user.below(3000))}
                                                           : Account_number{};
         std::vector<std::string> shortcuts;
         if (user.chance(50)) shortcuts.push_back(user.name());
         if (user.chance(20)) shortcuts.push_back(user.name() + ";" + user.name());
         book.add_account(Account_description(Account_number{number}, user.name(), type, shortcuts,
                                              user.chance(60) ? std::string{} : user.vat_code(),
                                              sum_from, user.chance(30),
                                              user.chance(20) ? ERST_account_number{1 + user.below(9000)}
                                                              : ERST_account_number{}));
       }},
      {"update account", 6,
       [&] {
         std::vector<Account_number> numbers;
         for (const auto& [number, account] : book.get_layout()) numbers.push_back(number);
         const Account_description old = book.get_layout().get(user.pick(numbers));
         const Account_type type = user.chance(50) ? old.type : user.account_type();
         const Account_number sum_from =
             is_sum_type(type) ? (old.sum_from().is_valid() ? old.sum_from() : Account_number{1}) : Account_number{};
         data.temporary.allow_account_type_change = user.chance(70);
         book.update_account(Account_description(old.number, user.chance(60) ? old.name : user.name(), type,
                                                 user.chance(70) ? old.shortcuts : std::vector{user.name()},
                                                 user.chance(70) ? old.vat_code : user.vat_code(), sum_from,
                                                 old.show_balance_in_daybook, old.erst_number()));
       }},
      {"delete account", 1,
       [&] {
         std::vector<Account_number> numbers;
         for (const auto& [number, account] : book.get_layout()) numbers.push_back(number);
         book.delete_account(user.chance(90) ? user.pick(numbers) : Account_number{4321});
       }},
      {"add customers", 5,
       [&] {
         std::vector<Customer> customers(1 + user.below(2));
         for (Customer& customer : customers) {
           customer.internal_uuid = "kunde-" + std::to_string(next_customer++);
           customer.name = user.customer_name();
           customer.shortcut = user.customer_name();
           customer.email = user.text();
         }
         book.add_customers(customers);
       }},
      {"update customer", 3,
       [&] {
         if (book.get_customers().size() == 0) return;
         Customer customer = user.pick(book.get_customers().all());
         customer.name = user.chance(50) ? user.customer_name() : customer.name;
         customer.address1 = user.text();
         book.update_customer(customer);
       }},
      {"delete customer", 1,
       [&] {
         if (book.get_customers().size() == 0) return;
         book.delete_customers({user.pick(book.get_customers().all())});
       }},
      {"add product", 4,
       [&] {
         Product product;
         product.uuid = "vare-" + std::to_string(next_product++);
         product.shortcut = user.name();
         product.text = user.text();
         product.unit = "stk";
         product.account = Account_number{1000};
         product.vat_code = "S";
         try {
           product.unit_price = Money(std::string_view{user.amount()});
         } catch (const std::exception&) {
           product.unit_price = Money::from_hundredths(Money::max_read_back_hundredths + 1);
         }
         book.add_product(product);
       }},
      {"update or delete product", 3,
       [&] {
         if (book.get_products().empty()) return;
         Product product = user.pick(book.get_products());
         if (user.chance(30)) return book.delete_products({product});
         product.shortcut = user.chance(50) ? product.shortcut : user.name();
         product.unit_price = Money::from_hundredths(user.chance(80) ? 12345 : Money::max_read_back_hundredths + 1);
         book.update_product(product);
       }},
      {"change dates", 4,
       [&] {
         const std::vector<Simple_date> firsts = {Simple_date(2024, 1, 1), Simple_date(2024, 2, 1), Simple_date(2023, 7, 1),
                                                  Simple_date{}};
         const std::vector<Simple_date> lasts = {Simple_date(2024, 12, 31), Simple_date(2025, 6, 30),
                                                 Simple_date(2024, 6, 30), Simple_date(2024, 1, 1)};
         book.change_dates(user.pick(firsts), user.pick(lasts));
       }},
      {"rename", 3,
       [&] {
         const std::vector<std::string> names = {"Bog 2024", "Bog 2024 b", "Anden", "  Ny bog\t", "", "Bog;\"2024\"",
                                                 "\x01"};
         book.rename(user.pick(names));
       }},
      {"read-only", 4, [&] { book.set_read_only(!book.is_read_only() && user.chance(70)); }},
      {"close", 1, [&] { book.set_closed(); }},
      {"activate debtor accounting", 2,
       [&] {
         if (book.debtor_accounting_is_used()) return;
         book.activate_debtor_accounting(book.get_layout().get(Account_number{user.chance(80) ? 5100 : 5200}),
                                         Invoice_number(1 + user.below(5)));
       }},
      {"next invoice number", 2,
       [&] {
         const std::vector<Invoice_number> numbers = {Invoice_number(5), Invoice_number(9999999), Invoice_number{},
                                                      Invoice_number(1)};
         book.change_next_invoice_number(user.pick(numbers));
       }},
      {"post-close entries", 4,
       [&] {
         if (user.chance(30)) {
           book.transfer_post_close_daybook_entries(outside / ("efterposteringer" + std::to_string(++transfers) + ".csv"));
           return;
         }
         if (user.chance(20) && transfers > 0) {
           book.import_daybook_entries(outside / ("efterposteringer" + std::to_string(transfers) + ".csv"),
                                     [] { return true; });
           return;
         }
         book.append_post_close_daybook_entries(user.daybook());
       }},
      {"attach a voucher file", 4,
       [&] {
         const std::string name = user.pick(std::vector<std::string>{"kvittering.pdf", "faktura 12.pdf", "bilag æ.png"});
         const fs::path file = testing::make_file(outside, name, testing::pdf_bytes(user.text()));
         // A voucher already posted, so the next commit moves the file into
         // the book; or no voucher at all, which the commit passes over.
         Transaction_or_invoice_number key;
         if (user.chance(80) && !book.get_journaled_daybook_entries().empty()) {
           const Transaction_or_invoice_number posted(user.pick(book.get_journaled_daybook_entries()).entry.voucher);
           if (book.get_journal().transaction_exists(posted)) key = posted;
         }
         book.add_daybook_voucher(key, file);
       }},
      {"comment", 3,
       [&] {
         Transaction_or_invoice_number key;
         if (user.chance(50) && !book.get_journaled_daybook_entries().empty()) {
           const Transaction_or_invoice_number posted(user.pick(book.get_journaled_daybook_entries()).entry.voucher);
           if (book.get_journal().transaction_exists(posted)) key = posted;
         }
         book.add_journal_comment(user.text(), key);
       }},
  };
  std::size_t read_only_operation = 0;
  while (std::string(operations[read_only_operation].name) != "read-only") ++read_only_operation;
  int total_weight = 0;
  for (const Operation& operation : operations) total_weight += operation.weight;

  const File_operation kinds[] = {File_operation::open,   File_operation::write,  File_operation::close,
                                  File_operation::sync,   File_operation::rename, File_operation::remove,
                                  File_operation::sync_folder};
  int refused = 0, failed = 0, done = 0;
  for (int step = 1; step <= steps; ++step) {
    int choice = user.below(total_weight);
    std::size_t index = 0;
    while (choice >= operations[index].weight) choice -= operations[index++].weight;
    // A protected book refuses nearly everything: the user soon lifts it.
    if (book.is_read_only() && user.chance(40)) index = read_only_operation;
    const Operation& operation = operations[index];
    data.temporary.allow_first_and_last_day = user.chance(20);
    data.temporary.allow_reused_voucher_number = user.chance(10);
    const bool inject = user.chance(40);
    const File_operation kind = kinds[user.below(7)];
    const int call = 1 + user.below(6);
    SCOPED_TRACE("seed " + std::to_string(seed) + ", step " + std::to_string(step) + ": " + operation.name +
                 (inject ? std::string(", failing ") + operation_name(kind) + " #" + std::to_string(call) : ""));

    const Book_picture before = picture_of(book);
    Fault_injecting_file_system faults(testing::No_sync_file_system::instance());
    std::string error;
    {
      Scoped_file_system scope(faults);
      if (inject) faults.fail_call(kind, call);
      try {
        operation.run();
      } catch (const std::exception& e) {
        error = e.what();
      }
    }
    const Book_picture memory = picture_of(book);
    // A commit keeps the daybook as shown even when its posting is refused;
    // every other refusal or failure leaves the book as it was.
    if (!error.empty() && std::string(operation.name) != "commit daybook") {
      EXPECT_EQ(differences(memory, before), "") << error;
    }
    (error.empty() ? done : faults.failed() ? failed : refused) += 1;

    // Closed and opened again, the book is the one that was in memory.
    const std::string name = book.get_name();
    book = Book();
    try {
      book = data.open(name);
    } catch (const std::exception& e) {
      FAIL() << "the book does not open again: " << e.what();
    }
    const Book_picture disk = picture_of(book);
    ASSERT_EQ(differences(disk, memory), "");
  }
  // The run went through all three outcomes, each many times.
  std::cout << "seed " << seed << ": " << done << " done, " << refused << " refused, " << failed << " failed, journal "
            << book.get_journal().size() << ", chart " << book.get_layout().size() << ", customers "
            << book.get_customers().size() << ", products " << book.get_products().size() << ", invoices "
            << book.get_invoices().size() << ", voucher files " << book.get_vouchers().voucher_list().size() << " in the book, "
            << book.get_daybook_vouchers().voucher_list().size() << " at the daybook\n";
  EXPECT_GT(done, steps / 5);
  EXPECT_GT(refused, steps / 10);
  EXPECT_GT(failed, steps / 20);
}

TEST(BookRandomOperations, Seed1) { run_random_user(1, 150); }
TEST(BookRandomOperations, Seed2) { run_random_user(2, 150); }
TEST(BookRandomOperations, Seed3) { run_random_user(3, 150); }

}  // namespace
}  // namespace sarnik
