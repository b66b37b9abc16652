#include "remote_backup/uploader_parameters.hpp"

#include <array>
#include <utility>

#include "foundation/config_file.hpp"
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
constexpr std::size_t shown_keys = 6;

}  // namespace

Uploader_parameters::Uploader_parameters()
    : website_ip_target(KOLVARO_LOOKUP_HOST),
      website_name(KOLVARO_LOOKUP_HOST),
      resource_path("/backup.cfg"),
      user_agent_string("Kolvaro regnskab/" + version_number()),
      handshake_constant(KOLVARO_HANDSHAKE_CONSTANT) {}

bool Uploader_parameters::can_find_server() const {
  if (handshake_constant.empty()) return false;
  return !target_override.empty() ? !port_override.empty() : !website_ip_target.empty();
}

void read_uploader_parameters(const Config_file& file, Uploader_parameters& parameters) {
  for (const Key& key : keys) {
    std::string& field = parameters.*key.field;
    field = file.lookup("", key.name, field).value;
  }
}

void read_uploader_config_file(const std::filesystem::path& path, Uploader_parameters& parameters) {
  const Config_file file(path);
  read_uploader_parameters(file, parameters);
}

std::string uploader_startup_lines(const Uploader_parameters& parameters) {
  std::string text;
  for (std::size_t i = 0; i < shown_keys; ++i) text += std::string(keys[i].name) + " " + parameters.*keys[i].field + "\n";
  return text;
}

}  // namespace sarnik
