// The customer register: one key space for names and shortcuts, lookups,
// and kunder.csv.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <sstream>

#include "kolvaro_engine/collation.hpp"
#include "kolvaro_engine/customers.hpp"
#include "stream_faults.hpp"

namespace sarnik {
namespace {

// Names fourteen columns although saved rows have twelve fields: the last two columns are read but
// not written.
const std::string header =
    "\"uuid\";\"genvej\";\"navn\";\"email\";\"telefon\";\"adresse1\";\"adresse2\";\"adresse3\";"
    "\"adresse4\";\"cvr\";\"note1\";\"note2\";\"mere3\";\"mere4\"\n";

// Fills only the three texts that adding a customer needs; the other fields stay empty.
Customer customer(const std::string& uuid, const std::string& shortcut, const std::string& name) {
  Customer c;
  c.internal_uuid = uuid;
  c.shortcut = shortcut;
  c.name = name;
  return c;
}

// Success gives a text of its own, so an exception with an empty message is not mistaken for it.
std::string error_of(const std::function<void()>& f) {
  try {
    f();
  } catch (const std::exception& e) {
    return e.what();
  }
  return "(no error)";
}

// Together with read_text this runs the file format through strings, so no test here needs a file
// on disk.
std::string written(const Customers& customers) {
  std::ostringstream out;
  write_customers(out, customers);
  return out.str();
}

Customers read_text(const std::string& content) {
  std::istringstream in(content);
  return read_customers(in);
}

class CustomersTest : public ::testing::Test {
 protected:
  // Two customers give four keys, two names and two shortcuts. The key counts in later tests start
  // from these four.
  void SetUp() override {
    register_.add_or_update(customer("u1", "AB", "Æblehaven ApS"), false);
    register_.add_or_update(customer("u2", "Ø", "Østergaard"), false);
  }
  Customers register_;
};

TEST_F(CustomersTest, AddingChecksNamesAndShortcutsInOneKeySpace) {
  struct Row {
    const char* name;
    Customer candidate;
    const char* error;
  };
  // Messages quote the refused text trimmed but in the letter case it was given. The row with both
  // texts blank shows that the name is checked before the shortcut. The last row is accepted: a
  // customer's own name and shortcut may share a key, since only other customers' keys stand in
  // the way.
  const Row rows[] = {
      {"name in other case", customer("u3", "x", "ÆBLEHAVEN APS"),
       "Kunde med navn eller genvej 'ÆBLEHAVEN APS' findes allerede"},
      {"name with blanks and a tab", customer("u3", "x", " \tæblehaven aps  "),
       "Kunde med navn eller genvej 'æblehaven aps' findes allerede"},
      {"shortcut equal to another's name", customer("u3", "østergaard", "Ny"),
       "Kunde med navn eller genvej 'østergaard' findes allerede"},
      {"name equal to another's shortcut", customer("u3", "n", "ab"),
       "Kunde med navn eller genvej 'ab' findes allerede"},
      {"empty name first", customer("u3", " ", " \t"), "Kundenavn må ikke være tomt"},
      {"empty shortcut", customer("u3", "\t", "Ny"), "Genvej må ikke være tom"},
      {"name and shortcut with one key", customer("u3", "NY", "ny"), ""},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    // Each row works on its own copy, so the accepted row cannot affect others and register_
    // remains the state to compare with.
    Customers copy = register_;
    EXPECT_EQ(error_of([&] { copy.add_or_update(row.candidate, false); }),
              *row.error ? row.error : "(no error)");
    // A refused customer must leave neither of its keys behind, even when only one of them was
    // taken.
    if (*row.error) {
      EXPECT_EQ(copy.name_to_uuid, register_.name_to_uuid);
      EXPECT_EQ(copy.size(), register_.size());
    }
  }
}

TEST_F(CustomersTest, StoresTrimmedTexts) {
  Customer c = customer("u3", " k ", "\tKarl Møller ");
  // The spare fields are trimmed like the rest, although they are not written to the file.
  c.email = " k@m.dk\t";
  c.extra4 = " spare ";
  register_.add_or_update(c, false);
  const Customer stored = register_.get("u3");
  EXPECT_EQ(stored.name, "Karl Møller");
  EXPECT_EQ(stored.shortcut, "k");
  EXPECT_EQ(stored.email, "k@m.dk");
  EXPECT_EQ(stored.extra4, "spare");
}

TEST_F(CustomersTest, Updating) {
  // Unchanged name and shortcut.
  register_.add_or_update(customer("u1", "AB", "Æblehaven ApS"), true);
  // Swapping name and shortcut.
  register_.add_or_update(customer("u1", "Æblehaven ApS", "AB"), true);
  // After the swap both keys still lead to u1, and "ab" is now its name instead of its shortcut.
  EXPECT_EQ(register_.find("ab").name, "AB");
  // To another customer's name: refused, both as they were.
  const Customers before = register_;
  EXPECT_EQ(error_of([&] { register_.add_or_update(customer("u1", "AB", "østergaard"), true); }),
            "Kunde med navn eller genvej 'østergaard' findes allerede");
  // The refused update must not have released the keys u1 already had, or they would be free for
  // another customer.
  EXPECT_EQ(register_.name_to_uuid, before.name_to_uuid);
  EXPECT_EQ(customer_to_row(register_.get("u1")), customer_to_row(before.get("u1")));
  // A changed shortcut frees the old one.
  register_.add_or_update(customer("u1", "ÆH", "AB"), true);
  // The swap had made "Æblehaven ApS" the shortcut, so changing the shortcut to "ÆH" is what frees
  // that key.
  EXPECT_FALSE(register_.find("æblehaven aps").is_valid());
  EXPECT_EQ(register_.find("æh").internal_uuid, "u1");
  // Still four: "ab" and "æh" for u1, "ø" and "østergaard" for u2.
  EXPECT_EQ(register_.name_to_uuid.size(), 4u);
}

TEST_F(CustomersTest, UpdatingACustomerWhoseNameAndShortcutShareAKey) {
  register_.add_or_update(customer("u3", "NY", "ny"), false);
  // Name and shortcut fold to one key, so this customer adds one entry to the four, not two.
  EXPECT_EQ(register_.name_to_uuid.size(), 5u);
  register_.add_or_update(customer("u3", "NY", "Ny"), true);
  register_.add_or_update(customer("u3", "n", "Ny kunde"), true);
  EXPECT_EQ(register_.find("NY KUNDE").internal_uuid, "u3");
  EXPECT_EQ(register_.find("n").internal_uuid, "u3");
  EXPECT_FALSE(register_.name_exists("ny"));
  // The shared key "ny" is gone and "n" and "ny kunde" have come: 5 - 1 + 2 = 6.
  EXPECT_EQ(register_.name_to_uuid.size(), 6u);
}

TEST_F(CustomersTest, Lookups) {
  struct Row {
    const char* text;
    const char* uuid;
  };
  // Letter case and outer blanks do not matter, but the whole text must match: "Øster" does not
  // find Østergaard. A uuid is not a key here, so "u1" finds nobody.
  const Row rows[] = {
      {"Æblehaven ApS", "u1"}, {" æblehaven aps\t", "u1"}, {"ab", "u1"},
      {"ØSTERGAARD", "u2"},    {"ø", "u2"},                 {"u1", ""},
      {"", ""},                {"Øster", ""},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.text);
    EXPECT_EQ(register_.find(row.text).internal_uuid, row.uuid);
    EXPECT_EQ(register_.name_exists(row.text), *row.uuid != '\0');
  }
  EXPECT_EQ(register_.get("u2").name, "Østergaard");
  EXPECT_FALSE(register_.get("U2").is_valid()) << "uuids are compared byte for byte";
  EXPECT_EQ(register_.get_name("u1"), "Æblehaven ApS");
  // An unknown uuid gives an empty name, not an exception.
  EXPECT_EQ(register_.get_name("u9"), "");
}

TEST_F(CustomersTest, EraseAndAll) {
  // Added last but expected first, which shows that all() goes by uuid and not by time of adding.
  register_.add_or_update(customer("u0", "z", "Zebra"), false);
  std::vector<std::string> uuids;
  for (const Customer& c : register_.all()) uuids.push_back(c.internal_uuid);
  EXPECT_EQ(uuids, (std::vector<std::string>{"u0", "u1", "u2"}));
  register_.erase_by_uuid("u1");
  EXPECT_FALSE(register_.find("ab").is_valid());
  EXPECT_FALSE(register_.find("æblehaven aps").is_valid());
  EXPECT_FALSE(register_.name_exists("AB"));
  EXPECT_EQ(register_.all().size(), 2u);
  // Both texts of the erased customer are free again; a key left behind would make this call
  // throw.
  register_.add_or_update(customer("u4", "ab", "Æblehaven ApS"), false);
  EXPECT_TRUE(Customers{}.all().empty());
}

// Names and shortcuts pasted from a web page: a new or changed text is stored
// with each character that shows as a blank made a blank, and refused when it
// shows like another customer's name or shortcut, whichever came first; a
// stored register with two look-alikes still opens, and keeps both.
TEST(CustomersShownAlike, NewTextsAreStoredAndJudgedAsTheyShow) {
  // One save in a sequence: update tells whether the customer is added or replaces the one with
  // the same uuid.
  struct Step {
    Customer customer;
    bool update;
    std::string error;  // empty: saved
  };
  // The stored rows are loaded first, then the steps run in order on that one register, and names
  // and shortcuts give the state after the last step.
  struct Row {
    const char* name;
    std::string stored;  // kunder.csv after its header
    std::vector<Step> steps;
    std::vector<std::string> names;  // then, in uuid order
    std::vector<std::string> shortcuts;
  };
  // The message shows the name with ordinary blanks, also when the refused text was pasted with
  // U+00A0.
  const std::string taken = "Kunde med navn eller genvej 'Hansen Byg ApS' findes allerede";
  // Differs from the stored u1 in its email only, for the row where an unchanged name has to be
  // accepted beside a look-alike.
  Customer with_email = customer("u1", "hansen", "Hansen\u00A0Byg ApS");
  with_email.email = "post@hansenbyg.dk";
  // U+00A0, U+2007, U+2009, U+202F and U+3000 count as blanks. Each becomes one blank, so two in a
  // row stay two. In the last row u1 gets a new email and u2 a new shortcut, and both pass because
  // their names are unchanged; u1's name even keeps its U+00A0. Moving that U+00A0 to another
  // place makes it a new text, which is then judged against u2 and refused.
  const Row rows[] = {
      {"pasted, then typed",
       "",
       {{customer("u1", "hansen", "Hansen\u00A0Byg ApS"), false, ""},
        {customer("u2", "hansen2", "Hansen Byg ApS"), false, taken}},
       {"Hansen Byg ApS"},
       {"hansen"}},
      {"typed, then pasted",
       "",
       {{customer("u1", "hansen", "Hansen Byg ApS"), false, ""},
        {customer("u2", "hansen2", "Hansen\u00A0Byg ApS"), false, taken}},
       {"Hansen Byg ApS"},
       {"hansen"}},
      {"a narrow no-break space and a figure space at the ends",
       "",
       {{customer("u1", "hansen", "Hansen Byg ApS"), false, ""},
        {customer("u2", "hansen2", "\u202FHansen Byg ApS\u2007"), false, taken}},
       {"Hansen Byg ApS"},
       {"hansen"}},
      {"a shortcut like another's shortcut",
       "",
       {{customer("u1", "h b", "Hansen Byg ApS"), false, ""},
        {customer("u2", "H\u2009B", "Holm Biler"), false,
         "Kunde med navn eller genvej 'H B' findes allerede"}},
       {"Hansen Byg ApS"},
       {"h b"}},
      {"a shortcut like another's name",
       "",
       {{customer("u1", "hansen", "Hansen Byg ApS"), false, ""},
        {customer("u2", "hansen\u00A0byg aps", "Ny"), false,
         "Kunde med navn eller genvej 'hansen byg aps' findes allerede"}},
       {"Hansen Byg ApS"},
       {"hansen"}},
      {"stored with blanks for what shows as blanks, trimmed",
       "",
       {{customer("u1", "\u2007hb\u00A0", "\tHansen\u00A0\u00A0Byg\u202FApS\u3000"), false, ""}},
       {"Hansen  Byg ApS"},
       {"hb"}},
      {"stored pasted by an earlier version, then typed",
       "u1;hansen;Hansen\u00A0Byg ApS\nu2;h\u202Fb;Holm\n",
       {{customer("u3", "hansen2", "Hansen Byg ApS"), false, taken},
        {customer("u4", "H B", "Holm Biler"), false, "Kunde med navn eller genvej 'H B' findes allerede"}},
       {"Hansen\u00A0Byg ApS", "Holm"},
       {"hansen", "h\u202Fb"}},
      {"an edit that makes a name like another's",
       "u1;hansen;Hansen Byg ApS\nu2;holm;Holm\n",
       {{customer("u2", "holm", "Hansen\u00A0Byg ApS"), true, taken}},
       {"Hansen Byg ApS", "Holm"},
       {"hansen", "holm"}},
      {"stored look-alikes open and keep their names; a third is refused",
       "u1;hansen;Hansen\u00A0Byg ApS\nu2;hansen2;Hansen Byg ApS\n",
       {{with_email, true, ""},
        {customer("u2", "hb", "Hansen Byg ApS"), true, ""},
        {customer("u1", "hansen", "Hansen Byg\u00A0ApS"), true,
         "Kunde med navn eller genvej 'Hansen Byg ApS' findes allerede"},
        {customer("u3", "h3", "HANSEN\u2007BYG APS"), false,
         "Kunde med navn eller genvej 'HANSEN BYG APS' findes allerede"}},
       {"Hansen\u00A0Byg ApS", "Hansen Byg ApS"},
       {"hansen", "hb"}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    Customers customers;
    // The steps make no sense on a register that did not load, so a failure here ends the test.
    ASSERT_EQ(error_of([&] { customers = read_text(header + row.stored); }), "(no error)");
    for (const Step& step : row.steps) {
      SCOPED_TRACE(step.customer.internal_uuid + " " + step.customer.name);
      // Asked before the save, so both judge the same register. The answer must be empty exactly
      // when the save goes through.
      const std::string judged = customers.taken_text(step.customer);
      EXPECT_EQ(error_of([&] { customers.add_or_update(step.customer, step.update); }),
                step.error.empty() ? "(no error)" : step.error);
      EXPECT_EQ(judged.empty(), step.error.empty()) << judged;
    }
    std::vector<std::string> names, shortcuts;
    for (const Customer& c : customers.all()) {
      names.push_back(c.name);
      shortcuts.push_back(c.shortcut);
    }
    EXPECT_EQ(names, row.names);
    EXPECT_EQ(shortcuts, row.shortcuts);
    // What is stored is what a reopened book reads.
    EXPECT_EQ(written(read_text(written(customers))), written(customers));
  }
}

// A text typed or pasted to pick a customer picks the one it shows like, as
// the twin rule compares; a text that is exactly a stored customer's picks
// that one, also beside a look-alike an earlier version stored, and a text
// like two stored look-alikes but exactly neither picks none (the chooser
// tells them apart). A TAB pasted into a name is stored as a blank.
TEST(CustomersShownAlike, ATextPicksTheCustomerItShowsLike) {
  struct Row {
    const char* name;
    std::string stored;  // kunder.csv after its header
    std::string text;
    const char* uuid;  // picked; empty: none
  };
  // The two names in twins differ only in U+00A0 against a plain blank, so one text can show like
  // both of them.
  const std::string bager = "u1;bj;Bager Jensen\nu2;holm;Holm Biler\n";
  const std::string twins = "u1;hansen;Hansen\u00A0Byg ApS\nu2;hansen2;Hansen Byg ApS\n";
  // An exact match wins, and letter case does not count against it: "hansen byg aps" is exactly
  // u2. Failing that, the text is compared as it shows, with a run of blanks equal to one. It then
  // picks a customer only if a single one fits; a name and a shortcut of the same customer count
  // as one.
  const Row rows[] = {
      {"as stored", bager, "Bager Jensen", "u1"},
      {"pasted with a no-break blank", bager, "Bager\u00A0Jensen", "u1"},
      {"pasted with a TAB", bager, "Bager\tJensen", "u1"},
      {"two blanks, other letter case", bager, "BAGER  jensen", "u1"},
      {"a narrow no-break blank and a figure space at the ends", bager, "\u202FBager Jensen\u2007", "u1"},
      {"the shortcut with a no-break blank after it", bager, "holm\u00A0", "u2"},
      {"like no one", bager, "Bager\u00A0Jens", ""},
      {"only a no-break blank", bager, "\u00A0", ""},
      {"empty", bager, "", ""},
      {"a name and a shortcut of one customer that show alike",
       "u1;bager jensen;Bager Jensen\n", "Bager\u2009Jensen", "u1"},
      {"stored look-alikes: exactly the one pasted", twins, "Hansen\u00A0Byg ApS", "u1"},
      {"stored look-alikes: exactly the one typed", twins, "hansen byg aps", "u2"},
      {"stored look-alikes: exactly neither", twins, "Hansen\u2007Byg ApS", ""},
      {"stored look-alikes: a TAB for the blank", twins, "Hansen\tByg ApS", ""},
      {"stored look-alikes: the other's shortcut still exact", twins, "hansen2", "u2"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    const Customers customers = read_text(header + row.stored);
    EXPECT_EQ(customers.find(row.text).internal_uuid, row.uuid);
    // Must agree with find, so a text that fits two look-alikes counts as not existing.
    EXPECT_EQ(customers.name_exists(row.text), *row.uuid != '\0');
  }

  // Stored as it shows, and so refused beside the name it shows like.
  Customers customers = read_text(header + bager);
  // The TAB is inside the name, where trimming does not reach it; it is turned into a blank
  // instead.
  customers.add_or_update(customer("u3", "ht", "Hansen\tByg ApS"), false);
  EXPECT_EQ(customers.get("u3").name, "Hansen Byg ApS");
  EXPECT_EQ(error_of([&] { customers.add_or_update(customer("u4", "h4", "Hansen Byg\tApS"), false); }),
            "Kunde med navn eller genvej 'Hansen Byg ApS' findes allerede");
  // Neither blank in this text is a plain one, yet it shows like the stored name and finds it.
  EXPECT_EQ(customers.find("Hansen\u00A0Byg\tApS").internal_uuid, "u3");
}

// These are duties of the caller and end the program instead of throwing: a customer needs a uuid,
// which must be new when adding and known when updating or erasing. Each EXPECT_DEATH runs its
// statement in a child process, so the register here holds only u1 throughout. The patterns are
// regular expressions, hence the escaped parentheses.
TEST(CustomersDeathTest, Preconditions) {
  Customers customers;
  customers.add_or_update(customer("u1", "a", "A"), false);
  EXPECT_DEATH(customers.add_or_update(customer("", "b", "B"), false), "customer.is_valid\\(\\)");
  EXPECT_DEATH(customers.add_or_update(customer("u1", "b", "B"), false), "update_existing");
  EXPECT_DEATH(customers.add_or_update(customer("u2", "b", "B"), true), "update_existing");
  EXPECT_DEATH(customers.erase_by_uuid("u2"), "uuid_exists \\( uuid \\)");
}

TEST(CustomersFile, RoundTripIsByteStable) {
  Customers customers;
  // The name holds quotes and a semicolon, the characters that have a meaning in the file; the
  // quotes come out doubled inside a quoted field.
  Customer c = customer("1b4e28ba-2fa1-11d2-883f-0016d3cca427", "kø", "Kø & \"Søn\"; A/S");
  c.email = "post@koe.dk";
  c.address4 = "9999 Ø";
  c.note2 = "n2";
  c.extra3 = "spare";
  customers.add_or_update(c, false);
  // Added second but written first, since rows follow the uuid order. That keeps the file the same
  // whatever the order of adding.
  customers.add_or_update(customer("0a", "b", "B"), false);
  const std::string file = written(customers);
  // Empty fields are written without quotes, and each row stops after note2, the twelfth field.
  EXPECT_EQ(file, header +
                      "\"0a\";\"b\";\"B\";;;;;;;;;\n"
                      "\"1b4e28ba-2fa1-11d2-883f-0016d3cca427\";\"kø\";\"Kø & \"\"Søn\"\"; A/S\";"
                      "\"post@koe.dk\";;;;;\"9999 Ø\";;;\"n2\"\n");
  const Customers back = read_text(file);
  EXPECT_EQ(back.get(c.internal_uuid).name, c.name);
  EXPECT_EQ(back.get(c.internal_uuid).extra3, "") << "spare texts are not written";
  EXPECT_EQ(written(back), file);
  // Fourteen fields are read; the next save drops the spare ones.
  const Customers fourteen = read_text(header + "u;s;n;;;;;;;;;;m3;m4\n");
  EXPECT_EQ(fourteen.get("u").extra4, "m4");
  EXPECT_EQ(written(fourteen), header + "\"u\";\"s\";\"n\";;;;;;;;;\n");
}

TEST(CustomersFile, RefusedRowsNameTheirLine) {
  struct Row {
    const char* name;
    std::string body;
    std::string error;
  };
  const std::string prefix3 = "Fejl ved behandling af linie 3 af kundeliste: ";
  // A missing or repeated uuid has to be caught while reading and reported as an error; if it
  // reached add_or_update, it would end the program. The CSV error already names its line and so
  // gets no prefix. Its position 5 is the x after the four characters of "u1" with its quotes.
  const Row rows[] = {
      {"empty name after an empty line", "\nu1;a;\n", prefix3 + "Kundenavn må ikke være tomt"},
      {"empty shortcut", "u0;x;X\nu1;;Y\n", prefix3 + "Genvej må ikke være tom"},
      {"names differing in case", "u0;a;Hansen\nu1;b;HANSEN\n",
       prefix3 + "Kunde med navn eller genvej 'HANSEN' findes allerede"},
      {"name equal to an earlier shortcut", "u0;hans;Hansen\nu1;b;Hans\n",
       prefix3 + "Kunde med navn eller genvej 'Hans' findes allerede"},
      {"missing uuid", "u0;a;A\n;b;B\n", prefix3 + "Kunden har ingen uuid"},
      {"repeated uuid", "u0;a;A\nu0;b;B\n", prefix3 + "Kunde med uuid 'u0' findes allerede"},
      {"a bad CSV line passes without a prefix", "u0;a;A\n\"u1\"x;b;B\n",
       "fejl ved læsning af data i csv-format, linje 3:\n"
       "position 5: forventede separator eller linieslut"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    EXPECT_EQ(error_of([&] { read_text(header + row.body); }), row.error);
  }
}

TEST(CustomersFile, StreamFailures) {
  Customers customers;
  customers.add_or_update(customer("u0", "a", "A"), false);
  customers.add_or_update(customer("u1", "b", "B"), false);
  // Four bytes past the header falls inside the first customer row, so the failure comes after
  // writing has begun.
  test::Full_disk_buffer small(header.size() + 4);
  std::ostream out(&small);
  EXPECT_EQ(error_of([&] { write_customers(out, customers); }), "Skrivefejl");
  // The text breaks off in the middle of a row. Reading must throw and not return the customers
  // read so far, since a later save of such a short list would lose the rest.
  test::Broken_device_buffer broken(header + "u0;a;A\nu1");
  std::istream in(&broken);
  EXPECT_THROW(read_customers(in), std::runtime_error);
}

TEST(Collation, DanishOrder) {
  std::vector<std::string> names{"Åge", "Zebra", "ørn", "Æble", "aaa", "Bo", "øre", "abe"};
  std::sort(names.begin(), names.end(),
            [](const std::string& a, const std::string& b) { return collate_less(a, b); });
  // The letters æ, ø and å come after z, and "aa" sorts as å, which puts "aaa" next to "Åge" at
  // the end. Letter case does not decide: "abe" comes before "Bo", where comparing bytes would put
  // the capital first.
  const std::vector<std::string> expected{"abe", "Bo", "Zebra", "Æble", "øre", "ørn", "aaa", "Åge"};
  EXPECT_EQ(names, expected);
  // A text must not be less than itself; std::sort requires a strict order.
  EXPECT_FALSE(collate_less("Øre", "Øre"));
  EXPECT_TRUE(collate_less("z", "æ"));
  EXPECT_FALSE(collate_less("æ", "z"));
}

}  // namespace
}  // namespace sarnik
