/*
 * Reads fixed keys from a metadata map through one shared helper that turns absence into empty
 * text.
 */
#include "foundation/metadata_lookup.hpp"

namespace sarnik {
namespace {

std::string value_of(const std::map<std::string, std::string>& metadata, const std::string& key) {
  // Uses find because operator[] would insert missing keys and cannot be called on a const map.
  const auto it = metadata.find(key);
  return it == metadata.end() ? std::string() : it->second;
}

}  // namespace

std::string metadata_book_name(const std::map<std::string, std::string>& metadata) {
  return value_of(metadata, "Regnskabsnavn");
}

std::string metadata_program_version(const std::map<std::string, std::string>& metadata) {
  return value_of(metadata, "Kolvaro-version");
}

}  // namespace sarnik
