/*
 * Turns the program's path into a set of checked installation paths and makes sure that the user's
 * data folder exists and can be written to. The installation folder is found first, because the
 * other installed paths are built from it; the constructor then tests them in turn and touches the
 * data folder last. Each failure leaves the constructor as an exception, so an object that exists
 * has passed all these checks. running_program_path supplies the path to begin from.
 */
#include "kolvaro_engine/installation_files.hpp"

#include <stdexcept>
#include <system_error>

#include "foundation/folder_checks.hpp"
#include "foundation/logging.hpp"
#include "foundation/os_error.hpp"

namespace sarnik {
namespace {

constexpr const char* notices_name = "tredjepartslicenser.txt";

// The licence notices serve as the mark of an installation folder. For a program /opt/k/bin/app
// the folder is /opt/k/bin, unless the notices are missing there and found in
// /opt/k/bin/../Resources. When neither has them, the program's folder is kept and the
// constructor's checks name what is missing.
std::filesystem::path find_installation_folder(const std::filesystem::path& program_path) {
  std::error_code error;
  const std::filesystem::path program = std::filesystem::absolute(program_path, error);
  if (error) throw std::filesystem::filesystem_error("absolute", program_path, error);
  std::filesystem::path install = program.parent_path();
  logging::log_debug() << "Kolvaro installation directory is " << install.string();
  const std::filesystem::path resources = install / ".." / "Resources";
  // With the error argument exists() does not throw: a place that cannot be looked at counts as
  // one without the notices.
  if (!std::filesystem::exists(install / notices_name, error) &&
      std::filesystem::exists(resources / notices_name, error)) {
    install = resources;
    logging::log_debug() << "Installation files in " << install.string();
  }
  return install;
}

// Writes the English log line as well as making the Danish text. `made` tells the two cases apart:
// true when the folder is there but refuses writing, false when it could not be created.
std::string data_folder_text(const std::filesystem::path& folder, bool made, std::error_code reason) {
  logging::log_error() << "data folder " << folder.string() << (made ? " cannot be written to: " : " cannot be made: ")
                       << reason.message();
  return "Kolvaros datamappe\n\"" + folder.string() + "\"\n" + (made ? "kan ikke skrives i" : "kan ikke oprettes") +
         ": " + danish_reason(reason) +
         ".\n\nRet mappens rettigheder, så du kan skrive i den, eller sæt miljøvariablen APPDATA eller "
         "XDG_DATA_HOME til en mappe, du kan skrive i (Kolvaro bruger da mappen Kolvaro i den).";
}

}  // namespace

// The text is made while the base is initialised, so constructing the exception is also what logs
// the failure.
Data_folder_unwritable::Data_folder_unwritable(const std::filesystem::path& folder, bool made,
                                               std::error_code reason)
    : std::runtime_error(data_folder_text(folder, made, reason)) {}

std::filesystem::path require_existing_path(const std::filesystem::path& path, Path_kind kind) {
  std::error_code error;
  std::filesystem::path absolute = std::filesystem::absolute(path, error);
  if (error) throw std::filesystem::filesystem_error("absolute", path, error);
  const std::filesystem::file_status status = std::filesystem::status(absolute, error);
  // A missing path can come with an error code as well as the type not_found. It is let through
  // here to get the plain "blev ikke fundet" text below; other errors, such as a refused
  // permission, are thrown with their own reason.
  if (error && status.type() != std::filesystem::file_type::not_found)
    throw std::filesystem::filesystem_error("status", absolute, error);
  if (kind == Path_kind::folder) {
    // status() has followed links, so a link to a folder passes as a folder, and one to a regular
    // file as a file.
    if (status.type() != std::filesystem::file_type::directory)
      throw std::runtime_error("Mappen '" + absolute.string() + "' blev ikke fundet");
  } else if (status.type() != std::filesystem::file_type::regular) {
    throw std::runtime_error("Filen '" + absolute.string() + "' blev ikke fundet");
  }
  return absolute;
}

void check_invoice_templates(const std::filesystem::path& folder) {
  for (const std::string_view name : invoice_template_names) require_existing_path(folder / name, Path_kind::file);
}

std::filesystem::path running_program_path(std::string_view argv0) {
  std::error_code error;
  // On Linux this link names the executable itself, whatever the working directory or PATH; argv0
  // is used only where the link cannot be read.
  std::filesystem::path own = std::filesystem::read_symlink("/proc/self/exe", error);
  if (!error && !own.empty()) return own;
  return std::filesystem::path(std::string(argv0));
}

// Members are initialised in the order of their declaration, not of this list. installation_folder
// must stay declared before the paths built from it, or they would be made from an unconstructed
// path.
Kolvaro_installation_files::Kolvaro_installation_files(const std::filesystem::path& program_path,
                                                       std::filesystem::path user_file_dir_,
                                                       std::string about_text_, std::string short_version_)
    : installation_folder(find_installation_folder(program_path)),
      help_folder(installation_folder / "help"),
      help_file(installation_folder / "help" / "Kolvaro.html"),
      charts_folder(installation_folder / "kontoplaner"),
      vat_codes_file(installation_folder / "momskoder.csv"),
      user_file_dir(std::move(user_file_dir_)),
      terms_file(installation_folder / "betingelser.txt"),
      notices_file(installation_folder / notices_name),
      version_history_file(installation_folder / "versionshistorik.txt"),
      invoice_template_folder(installation_folder / "fakturaskabelon"),
      erst_chart_file(installation_folder / "ERST_kontoplan.csv"),
      about_text(std::move(about_text_)),
      short_version(std::move(short_version_)) {
  // Only the check matters here; the absolute paths returned are dropped. The order decides which
  // item is named when several are missing, so a folder comes before the files in it.
  require_existing_path(help_folder, Path_kind::folder);
  require_existing_path(help_file, Path_kind::file);
  require_existing_path(charts_folder, Path_kind::folder);
  require_existing_path(vat_codes_file, Path_kind::file);
  require_existing_path(terms_file, Path_kind::file);
  require_existing_path(notices_file, Path_kind::file);
  require_existing_path(version_history_file, Path_kind::file);
  require_existing_path(invoice_template_folder, Path_kind::folder);
  check_invoice_templates(invoice_template_folder);
  require_existing_path(erst_chart_file, Path_kind::file);

  // Last, so that a broken installation never makes a data folder. On this
  // platform the folder's parents (~/.local/share) may be missing on a fresh
  // account, so they are made too.
  std::error_code error;
  if (!std::filesystem::is_directory(user_file_dir, error)) {
    // Replaces whatever error the test above left for a folder that is merely missing, so only a
    // failed creation is reported.
    std::filesystem::create_directories(user_file_dir, error);
    // A file where the folder should be is named as such, rather than as
    // the "not a folder" that the creation answers.
    std::error_code ignored;
    // symlink_status does not follow links, so a link pointing nowhere also counts as something
    // standing in the way.
    if (error && std::filesystem::exists(std::filesystem::symlink_status(user_file_dir, ignored)))
      error = std::make_error_code(std::errc::file_exists);
    if (error) throw Data_folder_unwritable(user_file_dir, false, error);
  }
  // Every later step writes here (the index and its lock first): a folder
  // that refuses is told to the user now, in plain words.
  if (const std::error_code refused = folder_write_error(user_file_dir))
    throw Data_folder_unwritable(user_file_dir, true, refused);
}

}  // namespace sarnik
