/*
 * Compares MD5Sum with known digests along three paths: finalize without any data, the string
 * constructor followed by hexdigest, and two updates before finalize.
 */
#include "startup_check/md5_checks.hpp"

#include <string>

#include "foundation/md5.hpp"
#include "startup_check/post_report.hpp"

namespace sarnik {

void post_test_md5() {
  const std::string fox = "The quick brown fox jumps over the lazy dog";

  MD5Sum nothing;
  const std::string empty_digest = nothing.finalize();
  check_equal("md5.1:", empty_digest, "d41d8cd98f00b204e9800998ecf8427e");

  const MD5Sum whole(fox);
  check_equal("md5.2:", whole.hexdigest(), "9e107d9d372bb6826bd81d3542a419d6");

  // Where the input is cut must not affect the digest.
  MD5Sum pieces;
  pieces.update(fox.data(), static_cast<std::uint32_t>(fox.size()));
  pieces.update(".", 1);
  const std::string pieces_digest = pieces.finalize();
  check_equal("md5.3:", pieces_digest, "e4d909c290d0fb1ca068ffaddf22cbd0");
}

}  // namespace sarnik
