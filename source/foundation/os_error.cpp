#include "foundation/os_error.hpp"

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>

#include "foundation/logging.hpp"

namespace sarnik {

Windows_error::Windows_error(int error_code) : code(error_code) {
  if (code == 0) return;
  char hex[16];
  std::snprintf(hex, sizeof hex, "%x", static_cast<std::uint32_t>(code));
  message = std::string("Windows error code ") + hex + "H";
  // The English description whatever the user's locale; null for a code the
  // system does not know.
  if (const char* text = ::strerrordesc_np(code)) message.append(": ").append(text);
}

std::ostream& operator<<(std::ostream& os, const Windows_error& error) { return os << error.message; }

namespace {

// The reasons a user of a desktop program meets; the rest say only that the
// system refused, with the number for the one who reads the log beside it.
const char* danish_errno_text(int value) {
  switch (value) {
    case ENOSPC:
      return "Der er ikke mere plads på disken";
    case EDQUOT:
      return "Der er ikke mere plads til dig på disken (din diskkvote er brugt op)";
    case EACCES:
    case EPERM:
      return "Adgang nægtet: du har ikke rettighed til det";
    case EROFS:
      return "Drevet er skrivebeskyttet";
    case ENOENT:
      return "Filen eller mappen findes ikke";
    case ENOTDIR:
      return "En del af stien er ikke en mappe";
    case EISDIR:
      return "Det er en mappe, ikke en fil";
    case EEXIST:
      return "Der findes allerede en fil eller mappe med det navn";
    case ENOTEMPTY:
      return "Mappen er ikke tom";
    case ENAMETOOLONG:
      return "Navnet er for langt";
    case ELOOP:
      return "Stien har for mange genveje (links) i træk";
    case EIO:
      return "Fejl under læsning eller skrivning på drevet";
    case EBUSY:
    case ETXTBSY:
      return "Filen er i brug";
    case EMFILE:
    case ENFILE:
      return "Der er for mange åbne filer";
    case EXDEV:
      return "Filen kan ikke flyttes til et andet drev i ét trin";
    case EFBIG:
      return "Filen er for stor";
    case ENOMEM:
      return "Der er ikke nok hukommelse";
    case ENXIO:
    case ENODEV:
      return "Enheden findes ikke eller er ikke klar";
    case ETIMEDOUT:
      return "Der gik for lang tid uden svar";
    case ECONNREFUSED:
      return "Forbindelsen blev afvist";
    case ENETUNREACH:
    case EHOSTUNREACH:
      return "Der er ingen forbindelse til netværket";
    default:
      return nullptr;
  }
}

std::string quoted(const std::filesystem::path& path) { return "\"" + path.string() + "\""; }

}  // namespace

std::string danish_reason(std::error_code code) {
  const bool errno_value =
      code.category() == std::generic_category() || code.category() == std::system_category();
  if (errno_value)
    if (const char* text = danish_errno_text(code.value())) return text;
  return "Ukendt systemfejl (" + std::to_string(code.value()) + ")";
}

std::string danish_remedy(std::error_code code, bool folder) {
  const char* it = folder ? "mappen" : "filen";
  const bool errno_value =
      code.category() == std::generic_category() || code.category() == std::system_category();
  switch (errno_value ? code.value() : 0) {
    case EACCES:
    case EPERM:
      return std::string("Giv dig selv adgang til ") + it + ", og prøv igen.";
    case ELOOP:
      return std::string("Ret eller fjern henvisningen, eller flyt ") + it + " ud af mappen.";
    case ENAMETOOLONG:
      return std::string("Giv ") + it + " et kortere navn, eller flyt den ud af mappen.";
    case EIO:
      return "Kontrollér drevet, og prøv igen.";
    default:
      return "Prøv igen.";
  }
}

std::string with_danish_reason(const std::string& text, std::error_code code) {
  logging::log_warning() << text << ": " << code.message();
  return text + ":\n" + danish_reason(code);
}

std::string user_error_text(const std::exception& e) {
  if (const auto* fs_error = dynamic_cast<const std::filesystem::filesystem_error*>(&e)) {
    logging::log_warning() << "system error shown in Danish: " << e.what();
    std::string text = "Fejl ved ";
    if (fs_error->path1().empty()) return danish_reason(fs_error->code());
    text += quoted(fs_error->path1());
    if (!fs_error->path2().empty()) text += " og " + quoted(fs_error->path2());
    return text + ":\n" + danish_reason(fs_error->code());
  }
  if (const auto* system_error = dynamic_cast<const std::system_error*>(&e)) {
    logging::log_warning() << "system error shown in Danish: " << e.what();
    return danish_reason(system_error->code());
  }
  return e.what();
}

}  // namespace sarnik
