/*
 * Builds the remote backup's settings in layers, built-in values first and the configuration
 * file's over them, and then judges whether the result allows uploads. One table of key names and
 * member pointers drives both the file reading and the start-up text, so the two cannot disagree
 * on a name. A file that fails leaves its reason in the record, where settings_problem picks it up
 * and can_find_server turns it into a no.
 */
#include "remote_backup/uploader_parameters.hpp"

#include <array>
#include <sstream>
#include <utility>

#include "foundation/config_file.hpp"
#include "foundation/regular_file.hpp"
#include "foundation/utf_convert.hpp"
#include "foundation/version.hpp"

#ifndef KOLVARO_LOOKUP_HOST
#define KOLVARO_LOOKUP_HOST ""
#endif
#ifndef KOLVARO_HANDSHAKE_CONSTANT
#define KOLVARO_HANDSHAKE_CONSTANT ""
#endif

namespace sarnik {
namespace {

using Field = std::string Uploader_parameters::*;

struct Key {
  const char* name;
  Field field;
};

// The keys of the configuration file in the order of the start-up text; the
// first six are shown there.
constexpr std::array<Key, 8> keys{{
    {"website_ip_target", &Uploader_parameters::website_ip_target},
    {"website_name", &Uploader_parameters::website_name},
    {"resource_path", &Uploader_parameters::resource_path},
    {"user_agent_string", &Uploader_parameters::user_agent_string},
    {"target_override", &Uploader_parameters::target_override},
    {"port_override", &Uploader_parameters::port_override},
    {"ca_file", &Uploader_parameters::ca_file},
    {"handshake_constant", &Uploader_parameters::handshake_constant},
}};
// ca_file and handshake_constant stand behind this count. A larger count, or a reordered table,
// would let the constant into the start-up text.
constexpr std::size_t shown_keys = 6;
// A configuration file holds a few short lines.
constexpr std::size_t config_file_limit = 1 << 20;

}  // namespace

Uploader_parameters::Uploader_parameters()
    : website_ip_target(KOLVARO_LOOKUP_HOST),
      website_name(KOLVARO_LOOKUP_HOST),
      resource_path("/backup.cfg"),
      user_agent_string("Kolvaro regnskab/" + version_number()),
      handshake_constant(KOLVARO_HANDSHAKE_CONSTANT) {}

std::string Uploader_parameters::settings_problem() const {
  if (!config_file_problem.empty())
    return "Filen med indstillinger til fjernsikkerhedskopiering kan ikke bruges:\n" + config_file_problem +
           remote_backup_off_text;
  // An empty constant is a valid way to run without uploads, so it yields no message;
  // can_find_server tests for it separately.
  if (handshake_constant.empty()) return {};
  const bool text = utf_convert::is_valid_utf8(handshake_constant);
  // Counts code points, not bytes: 22 times "æ" is 44 bytes and passes, while 21 plain letters
  // give "er på 21 tegn."
  const std::size_t length = utf_convert::ucs_length(handshake_constant);
  if (text && length == handshake_constant_length) return {};
  return "Indstillingen handshake_constant skal være på præcis " + std::to_string(handshake_constant_length) +
         " tegn,\nsom serveren til fjernsikkerhedskopiering har opgivet dem,\nmen " +
         (text ? "er på " + std::to_string(length) + " tegn." : "er ikke gyldig tekst (UTF-8).") +
         remote_backup_off_text;
}

bool Uploader_parameters::can_find_server() const {
  if (handshake_constant.empty() || !settings_problem().empty()) return false;
  // A host override without a port gives false even when a lookup host is set; a port override
  // alone is ignored and the lookup host decides.
  return !target_override.empty() ? !port_override.empty() : !website_ip_target.empty();
}

void read_uploader_parameters(const Config_file& file, Uploader_parameters& parameters) {
  for (const Key& key : keys) {
    std::string& field = parameters.*key.field;
    // The field's present value is handed in as the fallback, which is how an absent key keeps it.
    field = file.lookup("", key.name, field).value;
  }
}

void read_uploader_config_file(const std::filesystem::path& path, Uploader_parameters& parameters) {
  try {
    // Read through the regular-file opener: a pipe given here would
    // otherwise hold the start for ever.
    std::istringstream text(read_regular_file(path, config_file_limit));
    Config_file file(path.string(), '=');
    file.parse(text);
    // Runs only after the whole text has parsed, so a file that throws earlier leaves every field
    // as it was.
    read_uploader_parameters(file, parameters);
  } catch (const std::runtime_error& e) {
    parameters.config_file_problem = e.what();
  }
}

std::string uploader_startup_lines(const Uploader_parameters& parameters) {
  std::string text;
  for (std::size_t i = 0; i < shown_keys; ++i) text += std::string(keys[i].name) + " " + parameters.*keys[i].field + "\n";
  return text;
}

}  // namespace sarnik
