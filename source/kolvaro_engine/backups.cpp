#include "kolvaro_engine/backups.hpp"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <exception>
#include <future>
#include <limits>
#include <mutex>
#include <optional>
#include <sstream>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "foundation/checksummed_file.hpp"
#include "foundation/contract.hpp"
#include "foundation/danish_locale.hpp"
#include "foundation/logging.hpp"
#include "foundation/md5.hpp"
#include "foundation/os_error.hpp"
#include "foundation/quoting.hpp"
#include "foundation/regular_file.hpp"
#include "foundation/safe_write.hpp"
#include "foundation/simple_date_time.hpp"
#include "foundation/tar_archive.hpp"
#include "foundation/thread_start.hpp"
#include "kolvaro_engine/book_index.hpp"
#include "kolvaro_engine/book_owner.hpp"
#include "kolvaro_engine/metadata.hpp"
#include "kolvaro_engine/restore.hpp"
#include "kolvaro_engine/settings.hpp"
#include "kolvaro_engine/user_files.hpp"

namespace sarnik {
namespace fs = std::filesystem;
namespace {

// Checks every packed file that has a sidecar against it, from the bytes the
// archive copies anyway: a file changed outside the program makes a backup
// whose restore refuses the book (and a system restore every book), so the
// backup is refused instead, while the user can still see which file it is.
// A file without a sidecar is packed as it is, as its readers take it.
class Fingerprint_check final : public tar::File_watch {
 public:
  void begin(const fs::path& path) override {
    path_ = path;
    expected_ = sidecar_fingerprint(path);
    if (expected_) sum_ = start_fingerprint();
  }
  // The archive hands on a chunk of 256 KiB at most.
  void bytes(std::string_view data) override {
    if (expected_) sum_.update(data.data(), static_cast<std::uint32_t>(data.size()));
  }
  void end() override {
    if (!expected_ || *expected_ == sum_.finalize()) return;
    logging::log_error() << "backup: the fingerprint of \"" << path_.string() << "\" does not match its sidecar";
    throw Unsound_book(failed_check_text(path_));
  }

 private:
  fs::path path_;
  std::optional<std::string> expected_;
  MD5Sum sum_;
};

// A book that is to be packed, as the index names it.
struct Book_to_check {
  fs::path folder;
  std::string name;
};

// A failure met while books were packed or checked: in which book (by its
// place), why in Danish, whether the system failed (a disk error, an access
// refused: System_failure_watch) rather than the book's contents, and when,
// among the failures noted.
struct Failure {
  std::size_t book = 0;
  std::string reason;
  bool of_system = false;
  std::uint64_t number = 0;
};

// The failure the watch saw, or, where it saw none of the system's, one of
// the book's contents, numbered now.
Failure failure_seen(std::size_t book, std::string reason, const System_failure_watch& watch) {
  const bool of_system = static_cast<bool>(watch.failure());
  return {book, std::move(reason), of_system, of_system ? watch.number() : next_failure_number()};
}

// The restore's own check of books (check_book_as_restored), run beside the
// caller while their folders are packed: a backup that its restore would
// refuse is refused instead, while the user can still mend the book. The
// check parses what the archive only copies, and both read the same files,
// which the first of them brings into the cache. Up to three books are
// checked at a time (many small books check faster than they pack in turn);
// after a failure no later book is begun, so the first book that fails is
// found whatever the order. The check only reads: the caller holds every
// book's lock and has completed their interrupted saves. The end of the
// object waits for the check.
class Checks_beside {
 public:
  explicit Checks_beside(std::vector<Book_to_check> books)
      : books_(std::move(books)), done_(start_beside([this] { run(); })) {}
  ~Checks_beside() {
    stop();
    if (done_.valid()) done_.wait();
  }
  Checks_beside(const Checks_beside&) = delete;
  Checks_beside& operator=(const Checks_beside&) = delete;

  // No book after the one at `last` is begun: the packing failed there.
  void stop_after(std::size_t last) noexcept {
    std::size_t now = last_.load();
    while (last < now && !last_.compare_exchange_weak(now, last)) {
    }
  }
  // No book is begun any more: the user cancelled.
  void stop() noexcept {
    stop_after(0);
    stopped_ = true;
  }
  // Waits for the check; the failures it met.
  std::vector<Failure> wait() {
    if (done_.valid()) done_.get();
    return failures_;
  }

 private:
  static constexpr std::size_t threads = 3;

  void run() {
    side_by_side(books_.size(), threads, [this](std::size_t i) {
      if (i > last_ || stopped_) return;
      const System_failure_watch watch;
      try {
        check_book_as_restored(books_[i].folder, books_[i].name, false);
      } catch (const std::exception& e) {
        Failure failure = failure_seen(i, user_error_text(e), watch);
        logging::log_error() << "backup: book \"" << books_[i].name << "\" "
                             << (failure.of_system ? "could not be read: " : "would not restore: ") << e.what();
        stop_after(i);
        const std::lock_guard<std::mutex> hold(mutex_);
        failures_.push_back(std::move(failure));
      }
    });
  }

  std::vector<Book_to_check> books_;
  std::atomic<std::size_t> last_{std::numeric_limits<std::size_t>::max()};
  std::atomic<bool> stopped_{false};
  std::mutex mutex_;
  std::vector<Failure> failures_;
  std::future<void> done_;
};

// A packing that failed or was cancelled: where and how (the reason is its
// exception's), and the exception, to be raised when the check beside has
// nothing to tell before it.
struct Packing_failure {
  Failure failure;
  std::exception_ptr error;
};

// The packing's failure `e`, in flight, met at the book at `book`, as the
// packing's `watch` saw it: a failure of the archive's target is never the
// book's contents. Call only inside a catch block.
Packing_failure packing_failure(const std::exception& e, std::size_t book, const System_failure_watch& watch) {
  Failure failure = failure_seen(book, {}, watch);
  failure.of_system = failure.of_system || dynamic_cast<const tar::Target_error*>(&e) != nullptr;
  return {std::move(failure), std::current_exception()};
}

// The user's cancel, in flight, met by the packing at the book at `book`:
// placed in time among the failures as they are, so that a failure the
// check beside met before it is told rather than the cancel, which stops
// only the rest. Call only inside a catch block.
Packing_failure packing_cancelled(std::size_t book) {
  return {{book, {}, true, next_failure_number()}, std::current_exception()};
}

// Which failure the user is told of, when the packing (`packing`, when it
// failed or was cancelled; a cancel counts as the system's here, told when
// nothing came before it) and the check beside it (`checked`) met several:
// the first in time that is the system's, a disk that fails or an access
// refused, whoever met it, for what followed it may be its echo; before that
// only contents that do not read as a book, the book first in the index
// among them, as the check tells it where it found the fault in the same
// book, so that one fault is told one way. The check's failure to tell;
// empty where the packing's own is told (or, with none, the backup stands).
std::optional<Failure> failure_to_tell(const std::vector<Failure>& checked, const Failure* packing) {
  const Failure* first_of_system = packing != nullptr && packing->of_system ? packing : nullptr;
  for (const Failure& failure : checked)
    if (failure.of_system && (first_of_system == nullptr || failure.number < first_of_system->number))
      first_of_system = &failure;
  const auto before_system = [&](const Failure& failure) {
    return first_of_system == nullptr || failure.number < first_of_system->number;
  };
  const Failure* contents = nullptr;
  for (const Failure& failure : checked)
    if (!failure.of_system && before_system(failure) && (contents == nullptr || failure.book < contents->book))
      contents = &failure;
  if (packing != nullptr && !packing->of_system && before_system(*packing) &&
      (contents == nullptr || packing->book < contents->book))
    return std::nullopt;
  if (contents != nullptr) return *contents;
  if (first_of_system != nullptr && first_of_system != packing) return *first_of_system;
  return std::nullopt;
}

// The book folder's archive, committed only when the book's check beside it
// passes: a book its restore would refuse raises Unsound_book with the
// check's reason, also when the packing failed too, so that one fault is
// told one way; a failure of the system is told as the first that came, by
// the packing or the check, and a failure that came before the user
// cancelled is told in place of the cancel. Built with add_folder_contents
// rather than with tar::pack_folder so that the cancel flag is also read
// inside sub-folders and large files: a book's voucher folder can hold most
// of its bytes.
void pack_book_folder(const fs::path& folder, const std::string& name, const fs::path& target,
                      const Cancel_flag* cancel, const tar::Contents_in_place* in_place) {
  tar::archive archive(target, folder, cancel, std::string(backup_prefix_text));
  Checks_beside checks({{folder, name}});
  const System_failure_watch packing;  // to weigh a failure of the packing against the check's
  std::optional<Packing_failure> packed;
  try {
    Fingerprint_check check;
    archive.add_folder_contents(folder, cancel, &check, in_place);
    throw_if_cancelled(cancel);  // a cancel during the last entry is honoured too
    archive.finish_data();       // the disk writes while the check ends
  } catch (const user_cancel&) {
    packed = packing_cancelled(0);
    checks.stop();
  } catch (const std::exception& e) {
    packed = packing_failure(e, 0, packing);
  }
  if (const auto failure = failure_to_tell(checks.wait(), packed ? &packed->failure : nullptr))
    throw Unsound_book(failure->reason);
  if (packed) std::rethrow_exception(packed->error);
  archive.commit();
}

}  // namespace

void throw_by_origin() {
  try {
    throw;
  } catch (const user_cancel&) {
    throw;
  } catch (const tar::Target_error&) {
    throw;
  } catch (const Unsound_book&) {
    throw;
  } catch (const std::exception& e) {
    // Whatever the call and its reason: it read, listed, stamped or checked
    // the book's folder.
    throw Unsound_book(user_error_text(e));
  }
}

std::string target_failure_advice(std::error_code code, Backup_kind kind) {
  const bool errno_value =
      code && (code.category() == std::generic_category() || code.category() == std::system_category());
  std::string advice;
  switch (errno_value ? code.value() : 0) {
    case ENOSPC:
    case EDQUOT:
      advice = "Gør plads på drevet, eller vælg en anden mappe.";
      break;
    case EFBIG:
      // Room does not help: a FAT32 stick holds no file of 4 GiB or more.
      advice =
          "Vælg en mappe på et drev med et filsystem, der kan rumme store filer (fx exFAT, NTFS eller ext4); et drev "
          "med FAT32 kan ikke rumme filer på 4 GB eller mere.";
      break;
    case EROFS:
      advice = "Fjern drevets skrivebeskyttelse, eller vælg en anden mappe.";
      break;
    case EACCES:
    case EPERM:
      advice = "Giv dig selv adgang til mappen, eller vælg en anden mappe.";
      break;
    case ENAMETOOLONG:
      advice = "Vælg en mappe med en kortere sti.";
      break;
    case ENOENT:
    case ENOTDIR:
    case ENXIO:
    case ENODEV:
      advice = "Kontrollér, at drevet er sat i, og at mappen findes, eller vælg en anden mappe.";
      break;
    case 0:
      advice = "Ryd op i mappen, eller vælg en anden mappe.";
      break;
    default:
      advice = "Kontrollér drevet, eller vælg en anden mappe.";
      break;
  }
  switch (kind) {
    case Backup_kind::book:
      return advice + "\nRegnskabet på computeren er uændret.";
    case Backup_kind::system:
      return advice + "\nRegnskaberne på computeren er uændrede.";
    case Backup_kind::at_exit:
      break;
  }
  return advice +
         " Mappen vælges under Indstillinger > Opsætning af automatisk sikkerhedskopiering.\nRegnskaberne på "
         "computeren er uændrede, og de sikkerhedskopieres, næste gang Kolvaro lukkes.";
}

namespace {

// A book's master data with the backup's stamp, made in memory: packed in
// place of what the disk holds, and written into the book only once the
// archive is whole and has its name. A backup that fails, whatever fails
// after that, so never leaves a book saying it was backed up, and has
// nothing to put back.
struct Stamped_master_data {
  fs::path path;
  std::string content;
  std::string checksum;
};

Stamped_master_data stamped_master_data(Metadata metadata, const fs::path& path, const std::string& stamp) {
  metadata.set(last_backup_label, stamp);
  std::ostringstream out;
  metadata.save(out, Simple_date_time{});
  std::string content = std::move(out).str();
  std::string checksum = fingerprint_of(content);
  return {path, std::move(content), std::move(checksum)};
}

void pack_in_place(tar::Contents_in_place& in_place, const Stamped_master_data& stamped) {
  in_place.put(stamped.path, stamped.content);
  in_place.put(fingerprint_path(stamped.path), stamped.checksum);
}

// New master data for a book's stamdata.csv, staged beside it with its
// sidecar (in the order a safe write replaces them) and not yet synced: the
// master data of all the books go in place as one step.
struct Staged_master_data {
  Staged_file sidecar;
  Staged_file data;
};

Staged_master_data stage_master_data(const Stamped_master_data& stamped) {
  Staged_master_data staged{Staged_file(fingerprint_path(stamped.path)), Staged_file(stamped.path)};
  staged.sidecar.append(stamped.checksum);
  staged.data.append(stamped.content);
  staged.sidecar.finish_unsynced();
  staged.data.finish_unsynced();
  return staged;
}

// Writes the stamps into the books, all or nothing (replace_file_groups),
// once their archive is whole and has its name. The backup is done by then:
// a failure here leaves every book with its old stamp, so that the next
// backup at exit takes them again, and is logged; it reaches nobody as the
// backup's failure.
void write_stamps(const std::vector<Stamped_master_data>& books) {
  try {
    std::vector<Staged_master_data> staged;
    staged.reserve(books.size());
    for (const Stamped_master_data& book : books) staged.push_back(stage_master_data(book));
    std::vector<std::vector<Staged_file*>> groups;
    groups.reserve(staged.size());
    for (Staged_master_data& book : staged) groups.push_back({&book.sidecar, &book.data});
    replace_file_groups(groups);
  } catch (const std::exception& e) {
    logging::log_error() << "backup: the archive is whole, but the stamp could not be written (the books keep "
                            "their old stamps): "
                         << e.what();
  }
}

// A save that a killed writer left half done is finished first, as opening
// the book would: the archive leaves temporaries out, so a replacement record
// packed without them could never be completed from it. The caller holds the
// book's lock.
void finish_interrupted_save(const fs::path& folder) { complete_interrupted_replacements(folder); }

}  // namespace

Completion_guard::~Completion_guard() {
  if (!callback_) return;
  try {
    callback_();
  } catch (const std::exception& e) {
    logging::log_error() << "backup completion callback failed: " << e.what();
  } catch (...) {
    logging::log_error() << "backup completion callback failed";
  }
}

Leftovers_written_lately clear_backup_leftovers(const fs::path& folder, const fs::path& archive_name,
                                                const Cancel_flag* cancel) {
  const General_settings kinds;
  const auto of_kind = [&](std::string_view target) {
    return target.ends_with(kinds.backup_extension) || target.ends_with(kinds.system_backup_extension) ||
           (!archive_name.empty() && target == archive_name.native());
  };
  // Versions of the program before the writers held their temporaries
  // took no lock: one of them still writing into the folder (a share used
  // from two computers) writes its temporary without pause, so one left
  // alone for a quarter of an hour is no running backup's.
  constexpr std::chrono::minutes written_lately{15};
  Leftovers_written_lately kept;
  remove_abandoned_temporaries(folder.empty() ? fs::path(".") : folder, of_kind, cancel, written_lately, &kept);
  return kept;
}

std::string leftovers_note(std::error_code code, const Leftovers_written_lately& leftovers) {
  const bool full = code == std::errc::no_space_on_device || code == std::error_code(EDQUOT, std::generic_category());
  if (!full || leftovers.files == 0) return {};
  // From the next whole minute, as the time is told in minutes.
  constexpr std::int64_t minute_ns = 60'000'000'000;
  const std::int64_t minutes = leftovers.free_from_ns / minute_ns + (leftovers.free_from_ns % minute_ns > 0 ? 1 : 0);
  std::string when;
  try {
    when = to_user_text(local_date_time(static_cast<std::time_t>(minutes * 60)));
  } catch (const std::exception& e) {
    logging::log_warning() << "backup: the time the leftovers may go cannot be told: " << e.what();
    return {};
  }
  const std::string size = megabytes_text(leftovers.bytes, true);
  if (leftovers.files == 1)
    return "\nMappen rummer en skjult fil på " + size +
           " fra en afbrudt sikkerhedskopiering; den fjernes ved den første sikkerhedskopiering til mappen efter " +
           when + ".";
  return "\nMappen rummer " + std::to_string(leftovers.files) + " skjulte filer på i alt " + size +
         " fra afbrudte sikkerhedskopieringer; de fjernes ved den første sikkerhedskopiering til mappen efter " + when +
         ".";
}

namespace {

// Inside a catch of `error`: the error again, with what killed backups left
// in its folder told where it fills the disk (leftovers_note).
[[noreturn]] void rethrow_with_leftovers(const tar::Target_error& error, const Leftovers_written_lately& kept) {
  const std::string note = leftovers_note(error.code(), kept);
  if (note.empty()) throw;
  throw tar::Target_error(error.what() + note, error.target(), error.code());
}

}  // namespace

void backup_book(const Book_owner& owner, const fs::path& target, const Cancel_flag* cancel,
                 Completion_callback completion, bool stamp, Leftovers leftovers) {
  Completion_guard done(std::move(completion));
  PRECONDITION(owner.holds_lock());
  Leftovers_written_lately kept;
  if (leftovers == Leftovers::clear_first)
    kept = clear_backup_leftovers(target.parent_path(), target.filename(), cancel);
  const std::string name = owner.get_name();
  logging::log_debug() << "Backup book \"" << name << "\", target " << target.string();
  std::optional<Stamped_master_data> stamped;
  try {
    finish_interrupted_save(owner.get_folder());
    const Metadata metadata = owner.read_metadata();
    metadata.log();
    throw_if_cancelled(cancel);
    tar::Contents_in_place in_place;
    if (stamp) {
      stamped = stamped_master_data(metadata, owner.metadata_file_path(), now().to_string());
      pack_in_place(in_place, *stamped);
    }
    pack_book_folder(owner.get_folder(), name, target, cancel, stamp ? &in_place : nullptr);
    logging::log_debug() << "Backup done, book \"" << name << "\", target \"" << target.string() << "\"";
  } catch (const tar::Target_error& e) {
    logging::log_error() << "backup_book exception: " << e.what();
    rethrow_with_leftovers(e, kept);
  } catch (const std::exception& e) {
    logging::log_error() << "backup_book exception: " << e.what();
    throw_by_origin();
  } catch (...) {
    throw_by_origin();
  }
  if (stamped) write_stamps({*stamped});
}

namespace {

// Why a book its restore would refuse keeps the system backup from being
// made.
std::string unsound_book_text(const std::string& reason) {
  return "Regnskabet kan ikke indlæses, og \"Gendan alt\" ville afvise en systemsikkerhedskopi med det:\n" + reason;
}

std::runtime_error book_error(const Book_index_entry& entry, const std::exception& e) {
  return std::runtime_error("Fejl under sikkerhedskopiering af regnskabet " + in_visible_quotes(entry.name) + ":\n" +
                            user_error_text(e));
}

// A system backup lists its books by their names in the index's form, and
// its reader (open_system_backup) refuses books it cannot tell apart: such a
// backup would be made and never restore. Earlier versions could name two
// books so; the user renames one, which both still open for.
void refuse_books_not_told_apart(const std::vector<Book_index_entry>& entries) {
  const Books_not_told_apart same = books_not_told_apart(entries);
  if (same.first == nullptr) return;
  const std::string again = "\nOmdøb det, og opret så systemsikkerhedskopien igen.";
  if (same.second == nullptr)
    throw std::runtime_error("Regnskabet " + in_visible_quotes(same.first->name) +
                             " har intet navn i en systemsikkerhedskopi." + again);
  const std::vector<std::string> names = in_visible_quotes_apart({same.first->name, same.second->name});
  throw std::runtime_error("Regnskaberne " + names[0] + " og " + names[1] +
                           "\nkan ikke skelnes fra hinanden i en systemsikkerhedskopi.\nOmdøb det ene af dem, og "
                           "opret så systemsikkerhedskopien igen.");
}

// Every book of the index with the backup's time in its master data, made
// in memory: each book's master data are read (after finishing a save a
// killed writer left half done) and checked against the index. An error
// that belongs to one book names it.
std::vector<Stamped_master_data> stamp_books(const Kolvaro_user_files& user_files,
                                             const std::vector<Book_index_entry>& entries, const std::string& stamp,
                                             const Cancel_flag* cancel) {
  std::vector<Stamped_master_data> stamped;
  stamped.reserve(entries.size());
  for (const Book_index_entry& entry : entries) {
    throw_if_cancelled(cancel);
    try {
      const fs::path folder = user_files.book_folder_path(entry);
      finish_interrupted_save(folder);
      const fs::path path = metadata_file_path(folder);
      Metadata metadata = Metadata::read(path);
      // The restore takes a book only as opening it would: with the name the
      // index gives it in its master data. A hand-edited index can give
      // another, and the backup would then restore no book at all.
      const std::string stored_name = index_name_form(metadata.value(book_name_label));
      if (stored_name != index_name_form(entry.name))
        throw std::runtime_error("I regnskabets stamdata er navnet " + in_visible_quotes(stored_name));
      stamped.push_back(stamped_master_data(std::move(metadata), path, stamp));
    } catch (const std::exception& e) {
      throw book_error(entry, e);
    }
  }
  return stamped;
}

}  // namespace

void backup_system(const Kolvaro_user_files& user_files, const fs::path& target, const Cancel_flag* cancel,
                   Completion_callback completion) {
  logging::log_debug() << "Backup system to: " << target.string();
  Completion_guard done(std::move(completion));  // ends after the locks below
  const Book_index_lock locked(user_files);
  refuse_books_not_told_apart(locked.get_entries());
  const Leftovers_written_lately kept = clear_backup_leftovers(target.parent_path(), target.filename(), cancel);
  const std::string stamp = now().to_string();

  std::vector<Stamped_master_data> stamped;
  try {
    tar::archive archive(target, user_files.get_user_file_dir(), cancel, std::string(backup_prefix_text));
    // The index goes in as the program read it, with a sidecar that matches:
    // a row its reader left out (the user was told at start) stays out, as
    // does its folder, for the restore refuses any row it would leave out.
    // An index of an earlier form, or one without a sidecar, goes in in the
    // form the program writes, with its sidecar.
    std::ostringstream index;
    write_index_rows(index, user_files.get_about_text(), locked.get_entries());
    const std::string index_content = std::move(index).str();
    const fs::path index_name = user_files.get_index_file().filename();
    archive.add_content(index_name.string(), index_content, cancel);
    archive.add_content(fingerprint_path(index_name).string(), fingerprint_of(index_content), cancel);
    stamped = stamp_books(user_files, locked.get_entries(), stamp, cancel);
    tar::Contents_in_place in_place;
    for (const Stamped_master_data& book : stamped) pack_in_place(in_place, book);
    const std::vector<Book_index_entry>& entries = locked.get_entries();
    std::vector<Book_to_check> books;
    books.reserve(entries.size());
    for (const Book_index_entry& entry : entries) books.push_back({user_files.book_folder_path(entry), entry.name});
    Checks_beside checks(std::move(books));
    const System_failure_watch packing;  // to weigh a failure of the packing against the check's
    std::optional<Packing_failure> packed;
    std::size_t at = 0;
    try {
      Fingerprint_check check;
      for (; at < entries.size(); ++at) {
        throw_if_cancelled(cancel);
        logging::log_debug() << "Backup system, process folder " << entries[at].folder_name();
        try {
          archive.add_folder(user_files.book_folder_path(entries[at]), cancel, &check, &in_place);
        } catch (const user_cancel&) {
          throw;  // the user's, not the book's
        } catch (const Unsound_book& e) {
          // A file that fails its sidecar.
          throw book_error(entries[at], std::runtime_error(unsound_book_text(e.what())));
        } catch (const tar::Target_error&) {
          throw;  // the archive's, not the book's
        } catch (const std::exception& e) {
          // Whatever else failed read this book's folder.
          throw book_error(entries[at], e);
        }
      }
      throw_if_cancelled(cancel);
      archive.finish_data();  // the disk writes while the check ends
    } catch (const user_cancel&) {
      packed = packing_cancelled(at);
      checks.stop();
    } catch (const std::exception& e) {
      packed = packing_failure(e, at, packing);
    }
    // No book after the one whose packing failed is begun.
    checks.stop_after(packed ? packed->failure.book : entries.size());
    if (const auto failure = failure_to_tell(checks.wait(), packed ? &packed->failure : nullptr))
      throw book_error(entries[failure->book],
                       std::runtime_error(failure->of_system ? failure->reason : unsound_book_text(failure->reason)));
    if (packed) std::rethrow_exception(packed->error);
    archive.commit();
    logging::log_debug() << "Backup system done";
  } catch (const tar::Target_error& e) {
    logging::log_error() << "system backup exception: " << e.what() << "; no book was stamped";
    rethrow_with_leftovers(e, kept);
  } catch (const std::exception& e) {
    logging::log_error() << "system backup exception: " << e.what() << "; no book was stamped";
    throw;
  }
  write_stamps(stamped);
}

}  // namespace sarnik
