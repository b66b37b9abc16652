// The book's edits of its chart, customers and products on a book folder:
// the refusals with their texts (which leave the book and its files as they
// were), the journal comments of customer edits, what is written, and
// failures injected at every file-layer call.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <ostream>
#include <string>
#include <vector>

#include "foundation/fault_injection.hpp"
#include "foundation/file_system.hpp"
#include "kolvaro_engine/book.hpp"
#include "kolvaro_engine/book_fixture.hpp"
#include "kolvaro_engine/user_files.hpp"
#include "support/temp_folder.hpp"

namespace sarnik {
namespace {

namespace fs = std::filesystem;
using testing::read_bytes;
using testing::Temp_folder;

const char* const read_only_text = "Regnskabet er skrivebeskyttet";
const char* const invoice_like_text =
    "Kontoen har et navn eller genvej,\nder starter med 'F' efterfulgt af et ciffer.\n"
    "Dette fungerer ikke sammen med debitorsystemet, da konti\nmed navne af denne type anvendes til "
    "fakturakonti.\n";
const char* const type_change_text =
    "Kontotypen kan ikke ændres\n- med mindre du tillader dette under 'Indstillinger'->'Midlertidige "
    "indstillinger'";

std::string error_of(const std::function<void()>& action) {
  try {
    action();
  } catch (const std::exception& e) {
    return e.what();
  }
  return "";
}

Account_description account(int n, const std::string& name, Account_type type, const std::string& shortcut = "",
                            int sum_from = 0) {
  return test::test_account(n, name, type, "", sum_from, shortcut);
}

// An account with every field given, for the rules of the chart file.
Account_description full_account(int n, const std::string& name, Account_type type,
                                 std::vector<std::string> shortcuts, const std::string& vat_code, int erst,
                                 int sum_from = 0) {
  return Account_description(Account_number{n}, name, type, std::move(shortcuts), vat_code,
                             sum_from == 0 ? Account_number{} : Account_number{sum_from}, false,
                             erst == 0 ? ERST_account_number{} : ERST_account_number{erst});
}

const char* const vat_code_rule_text = "Momskode kan kun angives for indtægts- og omkostningskonti";
const std::string digits_rule_text =
    ".\nEt navn eller en genvej af cifre alene må ikke være en anden kontos nummer:\n"
    "indtastet betyder cifrene altid kontoen med det nummer.";
const char* const erst_rule_text = "ERST kontonummer kan kun angives for regulære konti (ikke sum/tekst konti)";

Customer customer(const std::string& uuid, const std::string& name, const std::string& shortcut) {
  Customer c;
  c.internal_uuid = uuid;
  c.name = name;
  c.shortcut = shortcut;
  return c;
}

Product product(const std::string& uuid, const std::string& shortcut, const std::string& text = "Vare") {
  Product p;
  p.uuid = uuid;
  p.shortcut = shortcut;
  p.text = text;
  p.unit_price = Money("10,00");
  p.unit = "stk";
  p.account = Account_number{1000};
  p.vat_code = "S";
  return p;
}

Product priced(Product p, std::int64_t hundredths) {
  p.unit_price = Money::from_hundredths(hundredths);
  return p;
}

// A debtor book (or not) in a scratch data folder: accounts 1000 Salg, 5000
// Bankkonto ("bank"), 5100 Debitorer ("&deb"), 5200 Kasse and 6000 Gæld, with
// 100,00 posted on 5000 against 1000; customers Hansen (k1) and Jensen (k2),
// an invoice F1 to Jensen; products kaffe (p1) and te (p2).
struct Edit_book {
  Temp_folder data_folder;
  Kolvaro_user_files files{data_folder.path(), "Kolvaro version 1.0.22\n", "v1.0.22"};
  General_settings general;
  Temporary_settings temporary;
  Book book;

  explicit Edit_book(bool debtor = true) {
    Layout chart;
    chart.add_account(account(1000, "Salg", Account_type::income));
    chart.add_account(account(5000, "Bankkonto", Account_type::asset, "bank"));
    chart.add_account(account(5100, "Debitorer", Account_type::asset, "&deb"));
    chart.add_account(account(5200, "Kasse", Account_type::asset));
    chart.add_account(account(6000, "Gæld", Account_type::liability));
    Customers customers;
    customers.add_or_update(customer("k1", "Hansen", "han"), false);
    customers.add_or_update(customer("k2", "Jensen", "jen"), false);
    Invoices invoices;
    Invoice invoice = test::test_invoice(1, Simple_date(2024, 2, 1), "125");
    invoice.customer_uuid = "k2";
    add_invoice(invoices, invoice);
    Debtor_accounting_data debtor_data;
    debtor_data.used = debtor;
    if (debtor) {
      debtor_data.debtor_account = Account_number{5100};
      debtor_data.next_invoice_number = Invoice_number(2);
    }
    book = Book::create_new_book(files, general, temporary, "Bog", Simple_date(2024, 1, 1), Simple_date(2024, 12, 31),
                                 chart, Vat_codes{}, {}, customers, {product("p1", "kaffe"), product("p2", "te")},
                                 invoices, debtor_data, {});
    Journal& journal = Book_test_access::journal(book);
    for (const auto& [account_text, amount] : {std::pair{"5000", "100"}, std::pair{"1000", "-100"}}) {
      const Sequence_number sequence{static_cast<int>(journal.size()) + 1};
      journal.append(Journal_entry{sequence, "s", Transaction_or_invoice_number("1"), Simple_date(2024, 3, 1), "Salg",
                                   Account_or_invoice_number(account_text), Money(amount)});
      journal.set_last_sequence_number(sequence);
    }
    book.save(book.get_journal());
  }

  fs::path file(const char* name) const { return book.get_folder() / name; }
  Book reopen() {
    const std::string name = book.get_name();
    book = Book();
    return Book::open_existing_book(files, general, temporary, name);
  }
};

std::vector<std::string> comments(const Book& book) {
  std::vector<std::string> result;
  for (const Journal_entry& entry : book.get_journal())
    if (entry.is_comment()) result.push_back(entry.text);
  return result;
}

// Every customer in full, since customers compare by uuid alone.
std::vector<std::vector<std::string>> customer_rows(const Book& book) {
  std::vector<std::vector<std::string>> rows;
  for (const Customer& c : book.get_customers().all()) rows.push_back(customer_to_row(c));
  return rows;
}

std::vector<std::vector<std::string>> product_rows(const Book& book) {
  std::vector<std::vector<std::string>> rows;
  for (const Product& p : book.get_products()) rows.push_back(product_to_row(p));
  return rows;
}

// What an edit may change, in memory or as read back from the folder.
struct Book_state {
  Layout chart;
  std::vector<std::vector<std::string>> customers;
  std::vector<std::vector<std::string>> products;
  std::vector<std::string> comments;
  std::size_t journal_rows;
  std::size_t lineage_rows;
  std::string uuid2;
  friend bool operator==(const Book_state&, const Book_state&) = default;
};

// A readable form for failure messages.
void PrintTo(const Book_state& state, std::ostream* out) {
  *out << "{chart:";
  for (const auto& [number, account] : state.chart) *out << ' ' << account.display_text();
  *out << "; customers:";
  for (const auto& row : state.customers) *out << " '" << row.at(2) << '\'';
  *out << "; products:";
  for (const auto& row : state.products) *out << " '" << row.at(1) << '\'';
  *out << "; comments:";
  for (const std::string& text : state.comments) *out << " '" << text << '\'';
  *out << "; journal " << state.journal_rows << ", lineage " << state.lineage_rows << ", uuid2 " << state.uuid2
       << '}';
}

Book_state state_of(const Book& book) {
  return {book.get_layout(),         customer_rows(book),         product_rows(book),
          comments(book),            book.get_journal().size(),   book.get_lineage().size(),
          book.get_metadata().value(uuid2_label)};
}

std::vector<std::string> added_comments(const Book_state& before, const Book& book) {
  const std::vector<std::string> all = comments(book);
  return std::vector<std::string>(all.begin() + static_cast<long>(before.comments.size()), all.end());
}

// ---- Chart of accounts

TEST(BookRegisterEdits, ChartEdits) {
  struct Case {
    const char* label;
    bool debtor;
    bool allow_type_change;
    std::function<void(Book&)> edit;
    std::string error;                      // empty: accepted
    std::function<bool(const Layout&)> shows;  // for an accepted edit
  } cases[] = {
      {"F and a digit refused with debtor accounting", true, false,
       [](Book& b) { b.add_account(account(5300, "F1 Kasse", Account_type::asset)); }, invoice_like_text, nullptr},
      {"a shortcut f and a digit refused with debtor accounting", true, false,
       [](Book& b) { b.add_account(account(5300, "Kasse 2", Account_type::asset, "f9")); }, invoice_like_text,
       nullptr},
      {"F and a digit accepted without debtor accounting", false, false,
       [](Book& b) { b.add_account(account(5300, "F1 Kasse", Account_type::asset)); }, "",
       [](const Layout& l) { return l.get(Account_number{5300}).name == "F1 Kasse"; }},
      {"F and a letter accepted with debtor accounting", true, false,
       [](Book& b) { b.add_account(account(5300, "Faktura", Account_type::asset)); }, "",
       [](const Layout& l) { return l.get(Account_number{5300}).name == "Faktura"; }},
      {"F alone accepted with debtor accounting", true, false,
       [](Book& b) { b.add_account(account(5300, "F", Account_type::asset)); }, "",
       [](const Layout& l) { return l.number_by_name("f") == Account_number{5300}; }},
      {"number in use", true, false, [](Book& b) { b.add_account(account(1000, "Andet salg", Account_type::income)); },
       "Konto 1000 findes allerede i kontoplanen", nullptr},
      {"new shortcut of the debtor account", true, false,
       [](Book& b) { b.update_account(account(5100, "Debitorer", Account_type::asset, "deb")); },
       "Denne konto er debitorsamlekonto - genvej må ikke ændres", nullptr},
      {"new name of the debtor account", true, false,
       [](Book& b) { b.update_account(account(5100, "Kunder", Account_type::asset, "&deb")); }, "",
       [](const Layout& l) { return l.number_by_name("kunder") == Account_number{5100} && !l.number_by_name("debitorer").is_valid(); }},
      {"type change without the setting, no postings", true, false,
       [](Book& b) { b.update_account(account(5200, "Kasse", Account_type::liability)); }, type_change_text,
       nullptr},
      {"asset with postings to sum", true, true,
       [](Book& b) { b.update_account(account(5000, "Bankkonto", Account_type::sum_assets, "bank", 1000)); },
       "Kontotypen kan ikke ændres til tekst- eller sumkonto, da der er posteringer på kontoen", nullptr},
      {"asset with postings to text", true, true,
       [](Book& b) { b.update_account(account(5000, "Bankkonto", Account_type::text)); },
       "Kontotypen kan ikke ændres til tekst- eller sumkonto, da der er posteringer på kontoen", nullptr},
      {"asset without postings to sum", true, true,
       [](Book& b) { b.update_account(account(5200, "Kasse", Account_type::sum_assets, "", 1000)); }, "",
       [](const Layout& l) { return l.get(Account_number{5200}).type == Account_type::sum_assets; }},
      {"asset with postings to liability", true, true,
       [](Book& b) { b.update_account(account(5000, "Bankkonto", Account_type::liability, "bank")); }, "",
       [](const Layout& l) { return l.get(Account_number{5000}).type == Account_type::liability; }},
      {"renamed to a name in use", true, false,
       [](Book& b) { b.update_account(account(5200, "Salg", Account_type::asset)); },
       "Navnet \"Salg\" er allerede brugt til konto 1000", nullptr},
      {"delete the debtor account", true, false, [](Book& b) { b.delete_account(Account_number{5100}); },
       " Denne konto må ikke slettes, da den benyttes som debitorsamlekonto", nullptr},
      {"delete an account with postings", true, false, [](Book& b) { b.delete_account(Account_number{5000}); },
       "Kontoen kan ikke slettes, da der er posteringer på kontoen.", nullptr},
      {"delete an account without postings", true, false, [](Book& b) { b.delete_account(Account_number{5200}); },
       "", [](const Layout& l) { return l.find(Account_number{5200}) == l.end() && !l.number_by_name("kasse").is_valid(); }},
      {"delete a number the chart lacks", true, false, [](Book& b) { b.delete_account(Account_number{4444}); }, "",
       [](const Layout& l) { return l.size() == 5; }},
      {"several accounts", true, false,
       [](Book& b) {
         b.add_accounts({account(7000, "Renter", Account_type::expense), account(7100, "Gebyrer", Account_type::expense, "geb")});
       },
       "", [](const Layout& l) { return l.size() == 7 && l.number_by_name("geb") == Account_number{7100}; }},
      {"several accounts, the second's number in use", true, false,
       [](Book& b) {
         b.add_accounts({account(7000, "Renter", Account_type::expense), account(5200, "Kasse 2", Account_type::asset)});
       },
       "Konto 5200 findes allerede i kontoplanen", nullptr},
      // The chart file's own rules hold for every edit: what the reader
      // would refuse is refused before anything is written, with its text.
      {"asset with a VAT code", true, false,
       [](Book& b) { b.add_account(full_account(5300, "Kasse 2", Account_type::asset, {}, "S", 0)); },
       vat_code_rule_text, nullptr},
      {"sum account with a VAT code", true, false,
       [](Book& b) { b.add_account(full_account(1999, "Sum", Account_type::sum_income, {}, "S", 0, 1000)); },
       vat_code_rule_text, nullptr},
      {"income keeping its VAT code becomes an asset", true, true,
       [](Book& b) { b.update_account(full_account(1000, "Salg", Account_type::asset, {}, "S", 0)); },
       vat_code_rule_text, nullptr},
      {"expense with a VAT code and an ERST number", true, false,
       [](Book& b) { b.add_account(full_account(2000, "Varekøb", Account_type::expense, {"vk"}, "K", 1400)); }, "",
       [](const Layout& l) { return l.get(Account_number{2000}).vat_code == "K"; }},
      {"sum account with an ERST number", true, false,
       [](Book& b) { b.add_account(full_account(1999, "Sum", Account_type::sum_income, {}, "", 1400, 1000)); },
       erst_rule_text, nullptr},
      {"asset keeping its ERST number becomes a sum account", true, true,
       [](Book& b) { b.update_account(full_account(5200, "Kasse", Account_type::sum_assets, {}, "", 1400, 5000)); },
       erst_rule_text, nullptr},
      {"several accounts, the second with a VAT code the file refuses", true, false,
       [](Book& b) {
         b.add_accounts({account(7000, "Renter", Account_type::expense),
                         full_account(7100, "Gebyrer", Account_type::liability, {}, "S", 0)});
       },
       vat_code_rule_text, nullptr},
      // Further shortcuts are stored without blanks and split at ';', as the
      // file gives them back; the names that come of it must be free.
      {"further shortcut with a blank", true, false,
       [](Book& b) { b.add_account(full_account(5300, "Kasse 2", Account_type::asset, {"k2", "lille kasse"}, "", 0)); },
       "", [](const Layout& l) { return l.number_by_name("lillekasse") == Account_number{5300}; }},
      {"further shortcut holding a name in use", true, false,
       [](Book& b) { b.add_account(full_account(5300, "Kasse 2", Account_type::asset, {"k2", "x;salg"}, "", 0)); },
       "Navnet \"salg\" er allerede brugt til konto 1000", nullptr},
      {"name of blanks alone", true, false,
       [](Book& b) { b.add_account(full_account(5300, "   ", Account_type::asset, {}, "", 0)); }, "Kontonavn mangler",
       nullptr},
      {"names that differ only beyond what the file holds", true, false,
       [](Book& b) {
         b.add_accounts({account(7000, std::string(256, 'r') + "1", Account_type::expense),
                         account(7100, std::string(256, 'r') + "2", Account_type::expense)});
       },
       "Navnet \"" + std::string(256, 'r') + "\" er allerede brugt til konto 7000", nullptr},
      {"further shortcut made invoice-like", true, false,
       [](Book& b) { b.add_account(full_account(5300, "Kasse 2", Account_type::asset, {"k2", "f 1"}, "", 0)); },
       invoice_like_text, nullptr},
      {"several accounts, the second invoice-like", true, false,
       [](Book& b) {
         b.add_accounts({account(7000, "Renter", Account_type::expense), account(7100, "F7", Account_type::expense)});
       },
       invoice_like_text, nullptr},
      // Digits alone typed always mean the account of that number: no name
      // or shortcut may be another account's number.
      {"renamed to another account's number", true, false,
       [](Book& b) { b.update_account(account(5200, "5000", Account_type::asset)); },
       "Konto 5200 kan ikke have navnet \"5000\", som er nummeret på konto 5000, Bankkonto" + digits_rule_text,
       nullptr},
      {"a shortcut that is another account's number", true, false,
       [](Book& b) { b.update_account(account(5200, "Kasse", Account_type::asset, " 01000 ")); },
       "Konto 5200 kan ikke have genvejen \"01000\", som er nummeret på konto 1000, Salg" + digits_rule_text,
       nullptr},
      {"a new account named by another's number", true, false,
       [](Book& b) { b.add_account(account(7000, "6000", Account_type::expense)); },
       "Konto 7000 kan ikke have navnet \"6000\", som er nummeret på konto 6000, Gæld" + digits_rule_text, nullptr},
      {"accounts taken in whose shortcut is the number of another taken in", true, false,
       [](Book& b) {
         b.add_accounts({account(7000, "Renter", Account_type::expense, "7100"),
                         account(7100, "Gebyrer", Account_type::expense)});
       },
       "Konto 7000 kan ikke have genvejen \"7100\", som er nummeret på konto 7100, Gebyrer" + digits_rule_text,
       nullptr},
      {"digits that are no account's number", true, false,
       [](Book& b) { b.update_account(account(5200, "Kasse", Account_type::asset, "4711")); }, "",
       [](const Layout& l) { return l.number_of("4711") == Account_number{5200}; }},
      {"an account's own number as its shortcut", true, false,
       [](Book& b) { b.update_account(account(5200, "Kasse", Account_type::asset, "5200")); }, "",
       [](const Layout& l) { return l.number_by_name("5200") == Account_number{5200}; }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    Edit_book data(c.debtor);
    data.temporary.allow_account_type_change = c.allow_type_change;
    const Book_state before = state_of(data.book);
    const std::string chart_file = read_bytes(data.file("kontoplan.csv"));
    EXPECT_EQ(error_of([&] { c.edit(data.book); }), c.error);
    const Book_state after = state_of(data.book);
    if (!c.error.empty()) {
      EXPECT_EQ(after, before);
      EXPECT_EQ(read_bytes(data.file("kontoplan.csv")), chart_file);
      continue;
    }
    EXPECT_TRUE(c.shows(after.chart));
    EXPECT_EQ(after.lineage_rows, before.lineage_rows + 1);
    EXPECT_EQ(after.comments, before.comments);
    const Book again = data.reopen();
    EXPECT_EQ(state_of(again), after);
  }
}

// A book stored before names of digits were refused, account 5200 named
// "5000" and with the shortcut "1000": it opens, the digits typed mean the
// accounts of those numbers, and other accounts can still be edited.
TEST(BookRegisterEdits, StoredNamesThatAreNumbersKeepTheBookOpening) {
  Edit_book data;
  Layout stored = data.book.get_layout();
  stored.update_account(account(5200, "5000", Account_type::asset, "1000"));
  data.book.save(stored);
  Book book = data.reopen();
  EXPECT_EQ(book.get_layout().get(Account_number{5200}).name, "5000");
  EXPECT_EQ(book.lookup_account_or_invoice("5000").to_string(), "5000");
  EXPECT_EQ(book.lookup_account_or_invoice(" 1000 ").to_string(), "1000");
  book.update_account(account(6000, "Gæld til banken", Account_type::liability));
  EXPECT_EQ(book.get_layout().get(Account_number{6000}).name, "Gæld til banken");
  // The account itself changes only once its name is mended.
  EXPECT_EQ(error_of([&] { book.update_account(account(5200, "5000", Account_type::asset)); }),
            "Konto 5200 kan ikke have navnet \"5000\", som er nummeret på konto 5000, Bankkonto" + digits_rule_text);
  book.update_account(account(5200, "Kasse", Account_type::asset));
  EXPECT_EQ(book.lookup_account_or_invoice("kasse").to_string(), "5200");
}

// ---- Customers

TEST(BookRegisterEdits, CustomerEdits) {
  struct Case {
    const char* label;
    std::function<void(Book&)> edit;
    std::string error;  // empty: accepted
    std::vector<std::string> new_comments;
    std::vector<std::string> names;  // the register's names in uuid order afterwards
  } cases[] = {
      {"add", [](Book& b) { b.add_customer(customer("k3", " Nielsen\t", "nie")); }, "", {"Ny kunde 'Nielsen'"},
       {"Hansen", "Jensen", "Nielsen"}},
      {"add with a name in use", [](Book& b) { b.add_customer(customer("k3", "hansen ", "nie")); },
       "Kunde med navn eller genvej 'hansen' findes allerede", {}, {"Hansen", "Jensen"}},
      {"add with a name the file cannot hold", [](Book& b) { b.add_customer(customer("k3", "\x01\x02", "nie")); },
       "Kundenavn må ikke være tomt", {}, {"Hansen", "Jensen"}},
      {"add two whose names differ only beyond what the file holds",
       [](Book& b) {
         b.add_customers({customer("k3", std::string(256, 'n') + "1", "n1"),
                          customer("k4", std::string(256, 'n') + "2", "n2")});
       },
       "Kunde med navn eller genvej '" + std::string(256, 'n') + "' findes allerede", {}, {"Hansen", "Jensen"}},
      // The name is cut to what the file holds, and so is the comment naming
      // it: the journal read again holds the same comment.
      {"add with a name longer than the file holds",
       [](Book& b) { b.add_customer(customer("k3", std::string(300, 'n'), "n")); }, "",
       {"Ny kunde '" + std::string(246, 'n')}, {"Hansen", "Jensen", std::string(256, 'n')}},
      {"add two", [](Book& b) { b.add_customers({customer("k4", "Olsen", "ols"), customer("k3", "Nielsen", "nie")}); },
       "", {"Ny kunde 'Olsen'", "Ny kunde 'Nielsen'"}, {"Hansen", "Jensen", "Nielsen", "Olsen"}},
      {"add two clashing with each other",
       [](Book& b) { b.add_customers({customer("k3", "Nielsen", "nie"), customer("k4", "Olsen", "NIE")}); },
       "Kunde med navn eller genvej 'NIE' findes allerede", {}, {"Hansen", "Jensen"}},
      {"rename", [](Book& b) { b.update_customer(customer("k1", "Hansen & Søn", "han")); }, "",
       {"Kunde 'Hansen'->'Hansen & Søn'"}, {"Hansen & Søn", "Jensen"}},
      {"rename to another's shortcut", [](Book& b) { b.update_customer(customer("k1", "Jen", "han")); },
       "Kunde med navn eller genvej 'Jen' findes allerede", {}, {"Hansen", "Jensen"}},
      {"delete", [](Book& b) { b.delete_customers({customer("k1", "Hansen", "han")}); }, "",
       {"Slettet kunde 'Hansen'"}, {"Jensen"}},
      {"delete two, the second invoiced",
       [](Book& b) { b.delete_customers({customer("k1", "Hansen", "han"), customer("k2", "Jensen", "jen")}); },
       "Kunde 'Jensen' kan ikke slettes, da der er registreret fakturaer hørende til denne kunde", {},
       {"Hansen", "Jensen"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    Edit_book data;
    const Book_state before = state_of(data.book);
    const std::string customer_file = read_bytes(data.file("kunder.csv"));
    const std::string journal_file = read_bytes(data.file("posteringer.csv"));
    EXPECT_EQ(error_of([&] { c.edit(data.book); }), c.error);
    const Book_state after = state_of(data.book);
    std::vector<std::string> names;
    for (const Customer& k : data.book.get_customers().all()) names.push_back(k.name);
    EXPECT_EQ(names, c.names);
    EXPECT_EQ(added_comments(before, data.book), c.new_comments);
    if (!c.error.empty()) {
      EXPECT_EQ(after, before);
      EXPECT_EQ(read_bytes(data.file("kunder.csv")), customer_file);
      EXPECT_EQ(read_bytes(data.file("posteringer.csv")), journal_file);
      continue;
    }
    EXPECT_EQ(after.lineage_rows, before.lineage_rows + 1);
    const Book again = data.reopen();
    EXPECT_EQ(state_of(again), after);
  }
}

TEST(BookRegisterEdits, CustomerDetailChangeLeavesTheJournalAlone) {
  Edit_book data;
  const std::string journal_file = read_bytes(data.file("posteringer.csv"));
  const fs::file_time_type journal_time = fs::last_write_time(data.file("posteringer.csv"));
  const std::string customer_file = read_bytes(data.file("kunder.csv"));
  const std::size_t rows = data.book.get_journal().size();
  Customer changed = customer("k1", "Hansen", "han");
  changed.email = "hansen@example.dk";
  data.book.update_customer(changed);
  EXPECT_EQ(data.book.get_customers().get("k1").email, "hansen@example.dk");
  EXPECT_EQ(data.book.get_journal().size(), rows);
  EXPECT_EQ(read_bytes(data.file("posteringer.csv")), journal_file);
  EXPECT_EQ(fs::last_write_time(data.file("posteringer.csv")), journal_time);
  EXPECT_NE(read_bytes(data.file("kunder.csv")), customer_file);
  const Book again = data.reopen();
  EXPECT_EQ(again.get_customers().get("k1").email, "hansen@example.dk");
}

// ---- Products

TEST(BookRegisterEdits, ProductEdits) {
  struct Case {
    const char* label;
    std::function<void(Book&)> edit;
    std::string error;  // empty: accepted
    std::vector<std::string> shortcuts;  // the list afterwards, in order
  } cases[] = {
      {"add", [](Book& b) { b.add_product(product("p3", "øl")); }, "", {"kaffe", "te", "øl"}},
      {"add without a shortcut", [](Book& b) { b.add_product(product("p3", "")); }, "Varen skal have et navn",
       {"kaffe", "te"}},
      {"add with a shortcut of blanks, which the file gives back empty",
       [](Book& b) { b.add_product(product("p3", " \t ")); }, "Varen skal have et navn", {"kaffe", "te"}},
      {"add with blanks around the shortcut, stored as the file gives it back",
       [](Book& b) { b.add_product(product("p3", " øl ")); }, "", {"kaffe", "te", "øl"}},
      {"add a shortcut in use in other case", [](Book& b) { b.add_product(product("p3", "KAFFE")); },
       "En vare med genvej \"KAFFE\" findes allerede.", {"kaffe", "te"}},
      {"update keeps its own shortcut and moves to the end",
       [](Book& b) { b.update_product(product("p1", "Kaffe", "Kaffe, malet")); }, "", {"te", "Kaffe"}},
      {"update to another's shortcut", [](Book& b) { b.update_product(product("p1", "TE")); },
       "En vare med genvej \"TE\" findes allerede.", {"kaffe", "te"}},
      {"update without a shortcut", [](Book& b) { b.update_product(product("p1", "")); }, "Varen skal have et navn",
       {"kaffe", "te"}},
      // A price is stored only when its text form reads back: up to 1e13
      // kroner, and every negative price.
      {"add at 1e13 kroner", [](Book& b) { b.add_product(priced(product("p3", "øl"), 1'000'000'000'000'000)); },
       "", {"kaffe", "te", "øl"}},
      {"add above 1e13 kroner",
       [](Book& b) { b.add_product(priced(product("p3", "øl"), 1'000'000'000'000'001)); },
       "Beløbet er for stort (højst 10.000.000.000.000,00)", {"kaffe", "te"}},
      {"add a large negative price",
       [](Book& b) { b.add_product(priced(product("p3", "øl"), -9'000'000'000'000'000'000)); }, "",
       {"kaffe", "te", "øl"}},
      {"update above 1e13 kroner",
       [](Book& b) { b.update_product(priced(product("p1", "kaffe"), 1'000'000'000'000'001)); },
       "Beløbet er for stort (højst 10.000.000.000.000,00)", {"kaffe", "te"}},
      {"delete", [](Book& b) { b.delete_products({product("p1", "kaffe")}); }, "", {"te"}},
      {"delete both", [](Book& b) { b.delete_products({product("p2", "te"), product("p1", "kaffe")}); }, "", {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    Edit_book data;
    const Book_state before = state_of(data.book);
    const std::string product_file = read_bytes(data.file("varer.csv"));
    EXPECT_EQ(error_of([&] { c.edit(data.book); }), c.error);
    const Book_state after = state_of(data.book);
    std::vector<std::string> shortcuts;
    for (const Product& p : data.book.get_products()) shortcuts.push_back(p.shortcut);
    EXPECT_EQ(shortcuts, c.shortcuts);
    EXPECT_EQ(after.comments, before.comments);
    if (!c.error.empty()) {
      EXPECT_EQ(after, before);
      EXPECT_EQ(read_bytes(data.file("varer.csv")), product_file);
      continue;
    }
    EXPECT_EQ(after.lineage_rows, before.lineage_rows + 1);
    const Book again = data.reopen();
    EXPECT_EQ(state_of(again), after);
  }
}

// ---- Refusals that end the program

TEST(BookRegisterEditsDeathTest, InternalFaults) {
  Edit_book data;
  Book& book = data.book;
  EXPECT_DEATH(book.add_product(product("p1", "øl")), "Intern fejl: vare med dette uuid findes allerede");
  EXPECT_DEATH(book.update_product(product("p9", "øl")), "Intern fejl: vare ikke fundet");
  EXPECT_DEATH(book.delete_products({product("p1", "kaffe"), product("p1", "kaffe")}), "Intern fejl: vare ikke fundet");
  EXPECT_DEATH(book.update_account(account(4444, "Ny", Account_type::asset)),
               "update_account: indgangsbetingelse ikke opfyldt:\nexisting.is_valid\\(\\)");
  EXPECT_DEATH(book.update_customer(customer("", "Ny", "ny")), "!customer.internal_uuid.empty\\(\\)");
  EXPECT_DEATH(book.update_customer(customer("k9", "Ny", "ny")),
               "customers.uuid_exists \\( customer.internal_uuid \\)");
  EXPECT_DEATH(book.delete_customers({customer("k9", "Ny", "ny")}), "uuid_exists");
  Book empty;
  EXPECT_DEATH(empty.add_customer(customer("k3", "Ny", "ny")), "add_customer: indgangsbetingelse ikke opfyldt");
}

// ---- A read-only book

TEST(BookRegisterEdits, ReadOnlyBookRefusesEveryEdit) {
  Edit_book data;
  data.temporary.allow_account_type_change = true;
  data.book.set_read_only(true);
  const Book_state before = state_of(data.book);
  struct Case {
    const char* label;
    std::function<void(Book&)> edit;
  } cases[] = {
      {"add_account", [](Book& b) { b.add_account(account(7000, "Renter", Account_type::expense)); }},
      {"update_account", [](Book& b) { b.update_account(account(5200, "Kontanter", Account_type::asset)); }},
      {"delete_account", [](Book& b) { b.delete_account(Account_number{5200}); }},
      {"add_accounts", [](Book& b) { b.add_accounts({account(7000, "Renter", Account_type::expense)}); }},
      {"add_customer", [](Book& b) { b.add_customer(customer("k3", "Nielsen", "nie")); }},
      {"add_customers", [](Book& b) { b.add_customers({customer("k3", "Nielsen", "nie")}); }},
      {"update_customer", [](Book& b) { b.update_customer(customer("k1", "Hansen & Søn", "han")); }},
      {"delete_customers", [](Book& b) { b.delete_customers({customer("k1", "Hansen", "han")}); }},
      {"add_product", [](Book& b) { b.add_product(product("p3", "øl")); }},
      {"update_product", [](Book& b) { b.update_product(product("p1", "kaffe", "Kaffe, malet")); }},
      {"delete_products", [](Book& b) { b.delete_products({product("p1", "kaffe")}); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    EXPECT_EQ(error_of([&] { c.edit(data.book); }), read_only_text);
    EXPECT_EQ(state_of(data.book), before);
  }
}

// ---- Failures at every file-layer call

TEST(BookRegisterEdits, InjectedFailuresLeaveOldOrNewState) {
  struct Case {
    const char* label;
    std::function<void(Book&)> edit;
  } cases[] = {
      {"add_account", [](Book& b) { b.add_account(account(7000, "Renter", Account_type::expense)); }},
      {"add_customer", [](Book& b) { b.add_customer(customer("k3", "Nielsen", "nie")); }},
      {"update_customer", [](Book& b) { b.update_customer(customer("k1", "Hansen & Søn", "han")); }},
      {"delete_customers", [](Book& b) { b.delete_customers({customer("k1", "Hansen", "han")}); }},
      {"update_product", [](Book& b) { b.update_product(product("p1", "kaffe", "Kaffe, malet")); }},
  };
  const File_operation kinds[] = {File_operation::open, File_operation::write, File_operation::sync,
                                  File_operation::rename, File_operation::sync_folder};
  for (const Case& c : cases) {
    int failures = 0;
    for (const File_operation kind : kinds) {
      // The first calls, then ever wider steps up to the last.
      for (int n = 1;; n = n < 3 ? n + 1 : n * 2) {
        SCOPED_TRACE(std::string(c.label) + " " + operation_name(kind) + " #" + std::to_string(n));
        Edit_book data;
        const Book_state old_state = state_of(data.book);
        Fault_injecting_file_system faults;
        bool failed = false;
        {
          Scoped_file_system scope(faults);
          faults.fail_call(kind, n);
          try {
            c.edit(data.book);
          } catch (const std::exception&) {
            failed = true;
          }
        }
        const Book_state memory = state_of(data.book);
        if (failed) {
          EXPECT_EQ(memory, old_state);
        } else {
          EXPECT_EQ(memory.lineage_rows, old_state.lineage_rows + 1);
        }
        const Book reopened = data.reopen();
        EXPECT_EQ(state_of(reopened), failed ? old_state : memory);
        failures += failed ? 1 : 0;
        if (!faults.failed()) break;
      }
    }
    EXPECT_GE(failures, 10) << c.label;
  }
}

}  // namespace
}  // namespace sarnik
