// Arbitrary bytes as the content of each register file: a reader may refuse
// the file with an error, but never crash, trip a sanitizer or reach a
// contract check. What it accepts must write and read back unchanged.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <sstream>
#include <string>

#include "kolvaro_engine/customers.hpp"
#include "kolvaro_engine/daybook_entry.hpp"
#include "kolvaro_engine/erst_chart.hpp"
#include "kolvaro_engine/invoices.hpp"
#include "kolvaro_engine/layout_file.hpp"
#include "kolvaro_engine/lineage.hpp"
#include "kolvaro_engine/metadata.hpp"
#include "kolvaro_engine/products.hpp"
#include "kolvaro_engine/vat_codes.hpp"

namespace {

using namespace sarnik;

// Compares two written texts, not the values or the input bytes, so the type needs no equality
// operator and the first write may lay the file out differently from the input. An exception from
// `read` passes through to the caller.
template <typename Read, typename Write>
void round_trip(const std::string& bytes, Read read, Write write) {
  std::istringstream in(bytes);
  auto value = read(in);
  std::ostringstream first;
  write(first, value);
  std::istringstream again(first.str());
  auto second_value = read(again);
  std::ostringstream second;
  write(second, second_value);
  // An abort is no exception, so the catch in the entry point cannot swallow a mismatch.
  if (first.str() != second.str()) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  // Without a first byte there is no selector, and `size - 1` below would wrap around.
  if (size == 0) return 0;
  // The selector byte is not part of the file: an input of one byte tests an empty file.
  const std::string bytes(reinterpret_cast<const char*>(data) + 1, size - 1);
  // Any std::exception counts as a refusal; other exception types leave the function.
  try {
    // The remainder lies in 0 to 8, so every byte has a case: 49 % 9 = 4 picks the products. A new
    // case needs a larger divisor, which also sends existing inputs to other readers.
    switch (data[0] % 9) {
      case 0:
        round_trip(bytes, [](std::istream& in) { return read_layout(in); },
                   [](std::ostream& out, const Layout& l) { write_layout(out, l); });
        break;
      case 1:
        round_trip(bytes, [](std::istream& in) { return read_customers(in); },
                   [](std::ostream& out, const Customers& c) { write_customers(out, c); });
        break;
      case 2:
        round_trip(bytes, [](std::istream& in) { return read_vat_codes(in); },
                   [](std::ostream& out, const Vat_codes& v) { write_vat_codes(out, v); });
        break;
      case 3:
        round_trip(bytes, [](std::istream& in) { return read_daybook(in); },
                   [](std::ostream& out, const std::vector<Daybook_entry>& d) { write_daybook(out, d); });
        break;
      case 4:
        round_trip(bytes, [](std::istream& in) { return read_products(in); },
                   [](std::ostream& out, const std::vector<Product>& p) { write_products(out, p); });
        break;
      case 5:
        round_trip(bytes, [](std::istream& in) { return read_invoices(in); },
                   [](std::ostream& out, const Invoices& i) { write_invoices(out, i); });
        break;
      // The chart is only read, with no write to compare.
      case 6: {
        std::istringstream in(bytes);
        read_erst_chart(in);
        break;
      }
      case 7:
        // Building the Lineage from the parsed rows is under test too.
        round_trip(bytes, [](std::istream& in) { return Lineage(parse_lineage(in)); },
                   [](std::ostream& out, const Lineage& l) { write_lineage(l, out); });
        break;
      case 8: {
        std::istringstream in(bytes);
        Metadata m = metadata_from_stream(in);
        m.file_version();
        // If `created` throws, `save` is skipped; what `save` writes is not read back.
        try {
          m.created();
          std::ostringstream out;
          m.save(out);
        } catch (const std::exception&) {
        }
        break;
      }
    }
  } catch (const std::exception&) {
  }
  return 0;
}
