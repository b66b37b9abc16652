/*
 * Tests the customer register with short TAB-separated lists and rows held in this file. It first
 * compares two customers that differ only in uuid, then reads three lists that must be refused,
 * and last works on one register read from the valid list. In that last step each change stays in
 * the register, so later cases build on earlier ones.
 */
#include "startup_check/customer_checks.hpp"

#include <cstdint>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "foundation/uuid.hpp"
#include "kolvaro_engine/customers.hpp"
#include "startup_check/post_report.hpp"

namespace sarnik {

namespace {

// Every list starts with this header and one empty line, so its first
// customer stands on line 3. The column names are not those of kunder.csv:
// the reader takes the columns by position.
const std::string list_start = "uuid\tgenvej\tnavn\temail\ttlf\tadr1\tadr2\tadr3\tadr4\tcvr\tnote1\tnote2\t\n\n";

const std::string first_customer_line =
    "0bec144c-dd37-4aef-87eb-0ff697a40472\tgv1\tEn Kunde\te@m\t1448\taa1\taa2\taa3\taa4\t987\tnn1\tnn2\t\n";

// Without a name.
const std::string list_t1 =
    list_start + "0bec144c-dd37-4aef-87eb-0ff697a40472\tgv\t\te@m\t1448\taa1\taa2\taa3\taa4\t987\tnn1\tnn2\t\n";
// The second customer repeats the first one's shortcut.
const std::string list_t2 =
    list_start + first_customer_line +
    "09017b37-8c02-4df8-b746-85c11a8a5bda\tgv1\tEn Anden Kunde\te@mm\t42\tab1\tab2\tab3\tab4\t789\tno1\tno2\t\n";
// The second customer repeats the first one's name in other letter case.
const std::string list_t3 =
    list_start + first_customer_line +
    "09017b37-8c02-4df8-b746-85c11a8a5bda\tgv2\tEn kunde\te@mm\t42\tab1\tab2\tab3\tab4\t789\tno1\tno2\t\n";
// Two customers.
const std::string list_t4 =
    list_start + first_customer_line +
    "09017b37-8c02-4df8-b746-85c11a8a5bda\tgv2\tEn Anden Kunde\te@mm\t42\tab1\tab2\tab3\tab4\t789\tno1\tno2\t\n";

// Fields in the column order of the lists. The uuid is left empty here, and with_fresh_uuid fills
// it in.
const std::vector<std::string> row_r0{"",         "gv",       "Vorbik Handel ApS", "kontakt@vorbik.dk",
                                      "12345678", "Havnegade 1", "Bygning 2",      "5000 Odense C",
                                      "Danmark",  "12345678", "n1",                "n2"};
// The name begins with Ø and ends in å/s so that case 4.11 can try letter case outside ASCII.
const std::vector<std::string> row_r1{"de12faf7-ada3-4701-a670-d1f9741bb702",
                                      "Genvej",
                                      "Ø Vorbik å/s",
                                      "kontakt@vorbik.dk",
                                      "12345678",
                                      "Havnegade 1",
                                      "Bygning 2",
                                      "5000 Odense C",
                                      "Danmark",
                                      "12345678",
                                      "n1",
                                      "n2"};

// Works on its own copy of the customer and replaces whatever uuid the row gave.
Customer with_fresh_uuid(Customer customer) {
  customer.internal_uuid = new_uuid_string();
  return customer;
}

// Lets the reader's exceptions through, which refused_lists relies on.
Customers read_list(const std::string& text) {
  std::istringstream in(text);
  return read_customers(in);
}

// Both customers come from the same row, so their uuids alone tell them apart. Which one sorts
// first is not fixed, so the cases ask only for what holds either way: they are unequal, at least
// one is less than the other, and never both.
void comparisons() {
  const Customer a = with_fresh_uuid(customer_from_row(row_r0));
  const Customer b = with_fresh_uuid(customer_from_row(row_r0));
  check_equal("customer 0.1", a == b, false);
  check_equal("customer 0.2", a != b, true);
  check_equal("customer 0.3", a < b && b < a && a != b, false);
  check_equal("customer 0.4", a == b || a < b || b < a, true);
  check_equal("customer 0.5", a < b && b < a, false);
  check_equal("customer 0.6", !a.internal_uuid.empty(), true);
  check_equal("customer 0.8", !Customer().internal_uuid.empty(), false);
}

void refused_lists() {
  expect_exception_matching<std::runtime_error>(
      "customer 1.1", [] { read_list(list_t1); }, "linie 3.*Kundenavn må ikke være tomt");
  expect_exception_matching<std::runtime_error>(
      "customer 2.1", [] { read_list(list_t2); }, "linie 4.*genvej.*findes allerede");
  expect_exception_matching<std::runtime_error>(
      "customer 3.1", [] { read_list(list_t3); }, "linie 4.*navn.*findes allerede");
}

// The order matters: cases 4.10 and 4.11 clash with the customer that 4.8 adds.
void register_operations() {
  Customers x = read_list(list_t4);
  check_equal("customer 4.1", std::uint64_t{x.all().size()}, 2);
  check_equal("customer 4.2", x.name_exists("EN KUNDE"), true);
  check_equal("customer 4.3", x.name_exists("en anden kunde"), true);
  // name_exists must answer for shortcuts too, again whatever the letter case.
  check_equal("customer 4.4", x.name_exists("Gv1"), true);
  check_equal("customer 4.5", x.name_exists("gV2"), true);

  const Customer c = x.find("gv1");
  check_equal("customer 4.6a", c.shortcut, "gv1");
  check_equal("customer 4.6b", c.name, "En Kunde");
  check_equal("customer 4.6c", c.email, "e@m");
  check_equal("customer 4.6d", c.phone, "1448");
  check_equal("customer 4.6e", c.address1, "aa1");
  check_equal("customer 4.6f", c.address2, "aa2");
  check_equal("customer 4.6g", c.address3, "aa3");
  check_equal("customer 4.6h", c.address4, "aa4");
  check_equal("customer 4.6i", c.cvr, "987");
  check_equal("customer 4.6j", c.note1, "nn1");
  check_equal("customer 4.6k", c.note2, "nn2");
  // The uuid found through the shortcut must lead back to the same customer.
  check_equal("customer 4.6l", x.get(c.internal_uuid).internal_uuid == c.internal_uuid, true);
  check_equal("customer 4.6m", !c.internal_uuid.empty(), true);
  check_equal("customer 4.7", x.find("en anden kunde").cvr, "789");

  // Added with false as a new customer, then changed and stored with true. Case 4.9 finds NOTE1
  // where the row had n1, which shows that the update reached the register.
  Customer k = customer_from_row(row_r1);
  expect_no_exception("customer 4.8", [&x, &k] {
    add_or_update(x, k, false);
    k.note1 = "NOTE1";
    add_or_update(x, k, true);
  });
  check_equal("customer 4.9", x.find("genvej").note1, "NOTE1");

  expect_exception_matching<std::runtime_error>(
      "customer 4.10",
      [&x] {
        // A fresh uuid and an unused name leave the shortcut as the only possible clash: genVej
        // against Genvej.
        Customer newcomer;
        newcomer.internal_uuid = new_uuid_string();
        newcomer.shortcut = "genVej";
        newcomer.name = "Helt Ny Kunde";
        add_or_update(x, newcomer, false);
      },
      "navn eller genvej 'genVej' findes allerede");
  expect_exception_matching<std::runtime_error>(
      "customer 4.11",
      [&x] {
        // Here the shortcut is free and the name clashes, differing from the held one only in
        // letter case, Ø and Å included.
        Customer newcomer;
        newcomer.internal_uuid = new_uuid_string();
        newcomer.shortcut = "ggggg";
        newcomer.name = "ø vOrbik Å/s";
        add_or_update(x, newcomer, false);
      },
      "navn eller genvej 'ø vOrbik Å/s' findes allerede");

  // The same customer is added four times. Each new add succeeds only if the removal before it
  // freed both the name and the shortcut. The customer to remove is found by shortcut, then by
  // name in other letter case, then by its own uuid.
  expect_no_exception("customer 4.12", [&x] {
    Customer s;
    s.internal_uuid = new_uuid_string();
    s.shortcut = "GGÆØÅæøå";
    s.name = "nogenæøå";
    add_or_update(x, s, false);
    x.erase_by_uuid(x.find("ggæøåÆØÅ").internal_uuid);
    add_or_update(x, s, false);
    x.erase_by_uuid(x.find("NOGENÆØÅ").internal_uuid);
    add_or_update(x, s, false);
    x.erase_by_uuid(s.internal_uuid);
    add_or_update(x, s, false);
    x.erase_by_uuid(s.internal_uuid);
  });
}

}  // namespace

void post_test_customers() {
  comparisons();
  refused_lists();
  register_operations();
}

}  // namespace sarnik
