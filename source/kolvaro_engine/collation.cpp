#include "kolvaro_engine/collation.hpp"

#include <locale>

#include "foundation/danish_locale.hpp"

namespace sarnik {

bool collate_less(std::string_view a, std::string_view b) {
  // The facet is looked up once per thread: a sort calls this n log n times.
  thread_local const std::locale locale = danish_locale();
  thread_local const std::collate<char>& facet = std::use_facet<std::collate<char>>(locale);
  return facet.compare(a.data(), a.data() + a.size(), b.data(), b.data() + b.size()) < 0;
}

}  // namespace sarnik
