/*
 * Keeps one Boost generator per thread, built on that thread's first call and reused afterwards.
 */
#include "foundation/uuid.hpp"

#include <boost/uuid/random_generator.hpp>
#include <boost/uuid/uuid_io.hpp>

namespace sarnik {

std::string new_uuid_string() {
  thread_local boost::uuids::random_generator generator;
  return boost::uuids::to_string(generator());
}

}  // namespace sarnik
