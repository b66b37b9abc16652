#include "foundation/os_error.hpp"

#include <cctype>
#include <atomic>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <new>
#include <stdexcept>
#include <string_view>

#include <boost/system/error_code.hpp>
#include <boost/system/system_error.hpp>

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
    // A lock that another holds for a moment, as another running copy of
    // the program does while it looks at a file.
    case EAGAIN:
#if EWOULDBLOCK != EAGAIN
    case EWOULDBLOCK:
#endif
      return "Filen er optaget lige nu; prøv igen om lidt";
    case EMFILE:
    case ENFILE:
      return "Der er for mange åbne filer";
    case EXDEV:
      return "Filen kan ikke flyttes til et andet drev i ét trin";
    case EFBIG:
      return "Filen er for stor til drevets filsystem";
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

// Whether `code` tells how the system fares rather than what a folder holds
// (a name missing, of the wrong kind, too long, or a loop of links) or that
// a call was interrupted.
bool failure_of_system(std::error_code code) {
  if (!code) return false;
  if (code.category() != std::generic_category() && code.category() != std::system_category()) return true;
  switch (code.value()) {
    case ENOENT:
    case ENOTDIR:
    case EISDIR:
    case ENAMETOOLONG:
    case ELOOP:
    case EINTR:  // a call interrupted is tried again
      return false;
    default:
      return true;
  }
}

thread_local System_failure_watch* innermost_watch = nullptr;
std::atomic<std::uint64_t> failure_count{0};

std::string quoted(const std::filesystem::path& path) { return "\"" + path.string() + "\""; }

// Whether `text` has the form of the C++ library's own texts, which name the
// function that threw: "stoi", "vector::_M_range_check: __n (which is 5) >=
// this->size() (which is 3)", "basic_string::_M_create", "std::bad_cast".
// The program's own texts are Danish sentences, never of that form.
bool library_text(std::string_view text) {
  const std::size_t colon = [&] {
    for (std::size_t at = text.find(':'); at != std::string_view::npos; at = text.find(':', at + 2))
      if (at + 1 >= text.size() || text[at + 1] != ':') return at;
    return text.size();
  }();
  const std::string_view name = text.substr(0, colon);
  if (name.empty()) return false;
  for (const char c : name)
    if (!(std::isalnum(static_cast<unsigned char>(c)) != 0 || c == '_' || c == ':')) return false;
  const bool lower_first = (name.front() >= 'a' && name.front() <= 'z') || name.front() == '_';
  return lower_first || name.find("::") != std::string_view::npos || name.find('_') != std::string_view::npos;
}

// The Danish words for an exception that is no system error and whose text
// is the C++ library's (or a check of the program's own) in English; empty
// for any other, whose text is the program's own and Danish already.
std::string danish_internal_text(const std::exception& e) {
  if (dynamic_cast<const std::bad_alloc*>(&e) != nullptr) return "Der er ikke nok hukommelse";
  // Errors of the program's logic by the library's own classes, and what
  // does not derive from std::runtime_error at all (std::bad_cast,
  // gsl::narrowing_error, ...).
  if (dynamic_cast<const std::runtime_error*>(&e) != nullptr && dynamic_cast<const std::range_error*>(&e) == nullptr)
    return {};
  if (!library_text(e.what())) return {};
  const std::string internal = "Der opstod en intern fejl i programmet";
  if (dynamic_cast<const std::length_error*>(&e) != nullptr)
    return internal + ": en tekst eller en liste blev længere, end programmet kan rumme";
  if (dynamic_cast<const std::out_of_range*>(&e) != nullptr)
    return internal + ": en plads uden for en tekst eller en liste blev brugt";
  if (dynamic_cast<const std::invalid_argument*>(&e) != nullptr)
    return internal + ": en ugyldig værdi blev givet videre";
  if (dynamic_cast<const std::range_error*>(&e) != nullptr)
    return internal + ": en værdi lå uden for det tilladte område";
  return internal;
}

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
  if (const auto* boost_error = dynamic_cast<const boost::system::system_error*>(&e)) {
    logging::log_warning() << "system error shown in Danish: " << e.what();
    const boost::system::error_code& code = boost_error->code();
    if (code.category() == boost::system::generic_category() || code.category() == boost::system::system_category())
      return danish_reason(std::error_code(code.value(), std::generic_category()));
    return "Der opstod en fejl, som programmet ikke har en dansk forklaring på (" + std::string(code.category().name()) +
           " " + std::to_string(code.value()) + ")";
  }
  if (std::string text = danish_internal_text(e); !text.empty()) {
    logging::log_warning() << "internal error shown in Danish: " << e.what();
    return text;
  }
  return e.what();
}

System_failure_watch::System_failure_watch() noexcept : outer_(innermost_watch) { innermost_watch = this; }

System_failure_watch::~System_failure_watch() { innermost_watch = outer_; }

std::error_code System_failure_watch::failure() const noexcept {
  const std::error_category* const category = category_.load(std::memory_order_acquire);
  return category == nullptr ? std::error_code() : std::error_code(value_.load(std::memory_order_relaxed), *category);
}

void System_failure_watch::note(std::error_code code) noexcept {
  System_failure_watch* const watch = innermost_watch;
  if (watch == nullptr || watch->claimed_.load(std::memory_order_relaxed) || !failure_of_system(code)) return;
  // Threads beside the watch's own may note at once: the first to claim it
  // is the one noted.
  if (watch->claimed_.exchange(true, std::memory_order_acq_rel)) return;
  watch->number_.store(next_failure_number(), std::memory_order_relaxed);
  watch->value_.store(code.value(), std::memory_order_relaxed);
  watch->category_.store(&code.category(), std::memory_order_release);
}

System_failure_watch* System_failure_watch::innermost() noexcept { return innermost_watch; }

System_failure_watch::Adopted::Adopted(System_failure_watch* watch) noexcept : before_(innermost_watch) {
  innermost_watch = watch;
}

System_failure_watch::Adopted::~Adopted() { innermost_watch = before_; }

std::uint64_t next_failure_number() noexcept { return ++failure_count; }

}  // namespace sarnik
