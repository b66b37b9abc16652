#include "kolvaro_gui/debtors/customer_import.hpp"

#include <fstream>
#include <sstream>
#include <stdexcept>

#include "foundation/csv.hpp"
#include "foundation/logging.hpp"
#include "foundation/uuid.hpp"

namespace sarnik {

const char* const customer_import_format_text =
    "Filen skal være en csv-fil i utf-8 kodning, og kolonnerne indlæses som følger:\nA  genvej\nB  navn\n"
    "C  email\nD  telefon\nE  adresse 1\nF  adresse 2\nG  adresse 3\nH  adresse 4\nI  cvr\nJ  note 1\n"
    "K  note 2\nØverste linje overspringes (overskrift)";

Customer_import read_customer_import(std::istream& in, const Customers& existing) {
  csv::reader reader(in, true, csv::dialect{0, true});
  Customers accepted;
  std::ostringstream problems;
  int line = 2;
  std::vector<std::string> record;
  while (reader.read_record(record)) {
    if (record.empty()) {
      logging::log_debug() << "line " << line << " empty";
      ++line;
      continue;
    }
    logging::log_debug() << "line " << line << " not empty";
    try {
      Customer customer;
      customer.internal_uuid = new_uuid_string();
      customer.shortcut = field_or_empty(record, 0);
      customer.name = field_or_empty(record, 1);
      customer.email = field_or_empty(record, 2);
      customer.phone = field_or_empty(record, 3);
      customer.address1 = field_or_empty(record, 4);
      customer.address2 = field_or_empty(record, 5);
      customer.address3 = field_or_empty(record, 6);
      customer.address4 = field_or_empty(record, 7);
      customer.cvr = field_or_empty(record, 8);
      customer.note1 = field_or_empty(record, 9);
      customer.note2 = field_or_empty(record, 10);
      auto taken = [&](const std::string& text) { return existing.name_exists(text) || accepted.name_exists(text); };
      if (taken(customer.name)) {
        problems << "Linje " << line << ": Kunde med navn eller genvej '" << customer.name << "' findes allerede\n"
                 << "- posten overspringes\n";
      } else if (taken(customer.shortcut)) {
        problems << "Linje " << line << ": Kunde med navn eller genvej '" << customer.shortcut
                 << "' findes allerede\n"
                 << "- posten overspringes\n";
      } else {
        accepted.add_or_update(customer, false);
      }
    } catch (const std::exception& e) {
      logging::log_debug() << "line " << line << ": " << e.what();
      throw std::runtime_error("Linje " + std::to_string(line) + ": " + e.what());
    }
    ++line;
  }
  logging::log_debug() << "no more fields";
  if (in.bad()) throw std::runtime_error("Fejl ved læsning af filen");
  return Customer_import{accepted.all(), problems.str()};
}

Customer_import read_customer_import(const std::filesystem::path& path, const Customers& existing) {
  std::ifstream in(path, std::ios::binary);
  if (!in) throw std::runtime_error("Filen kunne ikke åbnes");
  return read_customer_import(in, existing);
}

}  // namespace sarnik
