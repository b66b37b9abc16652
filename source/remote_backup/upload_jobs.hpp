#pragma once
// Upload jobs on disk. A job is a folder named by the book's state identifier
// ("uuid2" of its master data) that holds three files: "m", the book's master
// data with the upload's file name and user; "l", the book's lineage; and
// "f", the book backup archive. Jobs wait in the uploader's work folders
// (uploader.hpp) until the upload thread sends them. The looks at and the
// removals of the work folders' entries go through the file layer, so a test
// can fail them.
#include <filesystem>
#include <string>
#include <string_view>

#include "kolvaro_engine/metadata.hpp"

namespace sarnik {

inline constexpr std::string_view job_metadata_file = "m";
inline constexpr std::string_view job_lineage_file = "l";
inline constexpr std::string_view job_archive_file = "f";

// The remote-copy version a book's "fjernkopiversion" holds once its last
// state has been copied.
inline constexpr std::string_view remote_copy_version = "2";

// Whether `name` is a name the program gives a job: a state identifier, that
// is a UUID (hexadecimal digits in groups of 8, 4, 4, 4 and 12 joined by
// "-") or 32 hexadecimal digits (the MD5 of a book's name, for master data
// without uuids). Nothing else can become a path under the work folders.
bool is_job_name(std::string_view name);

// Writes the master data in the stamdata.csv form, without stamping an update
// ("uuid2" and "Senest opdateret" keep their values) and without a checksum
// sidecar, the safe way. Throws Metadata::save's errors and Write_error.
void write_job_metadata(const Metadata& metadata, const std::filesystem::path& path);

// Whether a book needs a remote backup: it was never copied ("Fjernkopieret"
// empty), it changed since its last copy ("uuid3" is not its state
// identifier), or the last copy was of another remote-copy version. Throws
// what Metadata::uuid2 throws.
bool needs_upload(const Metadata& metadata);

// A job folder looked over before it is used.
struct Job_inspection {
  Metadata metadata;  // the job's "m" as read; empty when it did not read
  std::string fault;  // empty for a whole job, else why not, in Danish
};

// Looks `job` over: a real folder (no link) with a job's name, whose "m"
// reads as master data with a file name that needs no cleaning, and whose
// "l" and "f" are regular files. Whatever it cannot read is a fault; never
// throws.
Job_inspection inspect_job(const std::filesystem::path& job);

// Removes the entry `path` and, for a folder, everything in it (links are
// removed, never followed); an entry that is not there (as path_exists
// tells) is no failure. Throws
// std::filesystem::filesystem_error "remove_all" with the path and error of
// the first thing that could not be looked at, listed or removed; what was
// removed before it stays removed.
void remove_job_folder(const std::filesystem::path& path);

}  // namespace sarnik
