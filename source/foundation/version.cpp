/*
 * Builds the version texts in layers from three constants and the platform text: version_line
 * joins name, number and platform, version_text adds the notice, and help_version_text passes that
 * on, so a changed constant reaches every text that contains it.
 */
#include "foundation/version.hpp"

namespace sarnik {
namespace {

constexpr const char* product_name = "Kolvaro";
constexpr const char* version_number_text = "1.0.22";
constexpr const char* rights_notice = "Copyright (c) Kolvaro. Alle rettigheder forbeholdes.";

}  // namespace

std::string version_number() { return version_number_text; }

std::string platform_name() { return "Linux 64bit"; }

std::string version_line() {
  return std::string(product_name) + " version " + version_number_text + ", " + platform_name();
}

std::string version_text() { return version_line() + "\n" + rights_notice + "\n"; }

std::string help_version_text() { return version_text(); }

}  // namespace sarnik
