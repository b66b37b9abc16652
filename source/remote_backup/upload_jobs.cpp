/*
 * Checks, writes and deletes the job folders that carry a book from the queueing code to the
 * upload thread. The checks run from cheap to costly and stop at the first fault, which is handed
 * back as text so that a caller can set the job aside and go on. Deletion instead throws, always
 * as one exception type, and works depth first.
 */
#include "remote_backup/upload_jobs.hpp"

#include <sys/stat.h>

#include <cerrno>
#include <sstream>
#include <system_error>
#include <vector>

#include "foundation/file_system.hpp"
#include "foundation/os_error.hpp"
#include "foundation/quoting.hpp"
#include "foundation/safe_write.hpp"
#include "foundation/utf_convert.hpp"

namespace sarnik {
namespace {

namespace fs = std::filesystem;

bool is_hex_digit(char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }

bool is_regular_file_here(const fs::path& path) {
  std::error_code error;
  // A failed look yields a type other than regular, so an unreadable entry counts as missing.
  return fs::symlink_status(path, error).type() == fs::file_type::regular;
}

// Must be called right after the failing call, before anything else can overwrite errno.
std::error_code last_error() { return {errno, std::generic_category()}; }

}  // namespace

bool is_job_name(std::string_view name) {
  if (name.size() == 32) {
    for (const char c : name)
      if (!is_hex_digit(c)) return false;
    return true;
  }
  if (name.size() != 36) return false;
  for (std::size_t i = 0; i < name.size(); ++i) {
    // Groups of 8, 4, 4 and 4 digits put the hyphens at 8, 8+1+4 = 13, 18 and 23, leaving 24 to 35
    // for the last 12.
    const bool hyphen_place = i == 8 || i == 13 || i == 18 || i == 23;
    if (hyphen_place ? name[i] != '-' : !is_hex_digit(name[i])) return false;
  }
  return true;
}

void write_job_metadata(const Metadata& metadata, const fs::path& path) {
  Metadata written = metadata;
  std::ostringstream text;
  written.save(text);
  write_file_safely(path, text.str());
}

bool needs_upload(const Metadata& metadata) {
  // A book copied in state A holds uuid3 = A; once a change makes uuid2 B, the two differ and it
  // is due again.
  return get_remote_copied(metadata).empty() || get_uuid3(metadata) != metadata.uuid2() ||
         get_remote_copy_version(metadata) != remote_copy_version;
}

Job_inspection inspect_job(const fs::path& job) {
  Job_inspection result;
  const std::string name = job.filename().string();
  std::error_code error;
  if (fs::symlink_status(job, error).type() != fs::file_type::directory) {
    result.fault = in_quotes(name) + " er ikke en mappe";
    return result;
  }
  if (!is_job_name(name)) {
    result.fault = in_quotes(name) + " er ikke navnet på en fjernkopieringsopgave";
    return result;
  }
  try {
    result.metadata = read_metadata_file(job / job_metadata_file);
    // Called only for its exception: master data without a usable identifier becomes a fault here,
    // so callers can ask for uuid2 later without a handler.
    result.metadata.uuid2();
  } catch (const std::exception& e) {
    // The read may have succeeded before uuid2 threw, so the half-accepted data is dropped.
    result.metadata = {};
    result.fault = "filen " + in_quotes(job_metadata_file) + ": " + user_error_text(e);
    return result;
  }
  const std::string file_name = get_upload_file_name(result.metadata);
  if (file_name.empty()) {
    result.fault = "filnavn mangler i filen " + in_quotes(job_metadata_file);
  } else if (file_name != utf_convert::sanitize_filename(file_name)) {
    // The name travels in a line of the upload protocol: no tab, line break
    // or other byte the program never writes into it.
    result.fault = "ugyldigt filnavn i filen " + in_quotes(job_metadata_file);
  } else {
    for (const std::string_view file : {job_lineage_file, job_archive_file}) {
      if (!is_regular_file_here(job / file)) {
        result.fault = "filen " + in_quotes(file) + " mangler";
        break;
      }
    }
  }
  return result;
}

void remove_job_folder(const fs::path& path) {
  File_system& layer = file_system();
  struct stat st {};
  if (layer.status(path, st, false) != 0) {
    const std::error_code error = last_error();
    // Lets move_job clear a target that usually does not exist.
    if (error == std::errc::no_such_file_or_directory || error == std::errc::not_a_directory) return;
    throw fs::filesystem_error("remove_all", path, error);
  }
  if (!S_ISDIR(st.st_mode)) {
    try {
      layer.remove(path);
    } catch (const std::system_error& e) {
      throw fs::filesystem_error("remove_all", path, e.code());
    }
    return;
  }
  std::error_code error;
  const std::vector<Listed_entry> entries = layer.list_folder(path, error);
  if (error) throw fs::filesystem_error("remove_all", path, error);
  // Children go first because only an empty folder can be removed below; a failure deeper down
  // passes through unchanged and names its own path.
  for (const Listed_entry& entry : entries) remove_job_folder(entry.path);
  // An empty folder has no removal in the file layer: the system's own.
  fs::remove(path, error);
  if (error && error != std::errc::no_such_file_or_directory) throw fs::filesystem_error("remove_all", path, error);
}

}  // namespace sarnik
