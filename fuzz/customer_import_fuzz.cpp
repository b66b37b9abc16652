// Arbitrary bytes as a customer import file against a register of two
// customers: the reading always ends, never crashes, and either refuses the
// file with a text or gives customers that the register takes as they are:
// new uuids, names and shortcuts that are not blank (of any kind), none of
// them already a name or shortcut of the register or of another accepted
// customer.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <exception>
#include <sstream>
#include <string>

#include "foundation/utf_convert.hpp"
#include "kolvaro_gui/debtors/customer_import.hpp"

namespace {

using namespace sarnik;

void require(bool condition) {
  if (!condition) std::abort();
}

Customers existing_register() {
  Customers customers;
  Customer a;
  a.internal_uuid = "u1";
  a.shortcut = "a";
  a.name = "Anders";
  customers.add_or_update(a, false);
  Customer b = a;
  b.internal_uuid = "u2";
  b.shortcut = "Ø";
  b.name = "Ørsted";
  customers.add_or_update(b, false);
  return customers;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const Customers existing = existing_register();
  std::istringstream in(std::string(reinterpret_cast<const char*>(data), size));
  Customer_import result;
  try {
    result = read_customer_import(in, existing);
  } catch (const std::exception& e) {
    require(e.what()[0] != '\0');
    return 0;
  }
  Customers all = existing;
  for (const Customer& c : result.accepted) {
    require(!c.name.empty() && !c.shortcut.empty() && !c.internal_uuid.empty());
    require(!utf_convert::is_blank(c.name) && !utf_convert::is_blank(c.shortcut));
    require(!existing.name_exists(c.name) && !existing.name_exists(c.shortcut));
    all.add_or_update(c, false);  // a refusal here would be an uncaught exception
  }
  require(all.size() == existing.size() + result.accepted.size());
  return 0;
}
