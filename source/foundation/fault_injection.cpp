#include "foundation/fault_injection.hpp"

#include <algorithm>
#include <cerrno>
#include <string>

namespace sarnik {
namespace {

// The enum value is the index into calls_ and armed_. operation_count must cover each enumerator:
// the 16 named in operation_name fill it exactly, so a new one needs it raised.
std::size_t index_of(File_operation operation) { return static_cast<std::size_t>(operation); }

// The text reads, for instance, injected rename "a.txt", to which system_error adds the message of
// the error itself.
[[noreturn]] void throw_injected(std::errc error, File_operation operation, const std::filesystem::path& path) {
  throw std::system_error(std::make_error_code(error),
                          std::string("injected ") + operation_name(operation) + " \"" + path.string() + "\"");
}

// Owns the base file but only refers to the layer, which must outlive it. append_copy is not
// overridden, so a copy runs through the default one, which calls append for pieces of at most 1
// MiB: a copy of 2.5 MiB counts as at least three writes.
class Faulty_file final : public Writable_file {
 public:
  Faulty_file(Fault_injecting_file_system& layer, std::unique_ptr<Writable_file> base,
              std::filesystem::path path)
      : layer_(layer), base_(std::move(base)), path_(std::move(path)) {}

  void append(std::string_view data) override {
    // Only a system_error is caught, so an armed exception of another kind leaves nothing written.
    // Half is rounded down: 5 bytes give 2, and a single byte gives none. Should the base fail on
    // that half, its error is told in place of the armed one.
    try {
      layer_.count_call(File_operation::write, path_);
    } catch (const std::system_error&) {
      // A full disk takes part of the data before it refuses the rest.
      base_->append(data.substr(0, data.size() / 2));
      throw;
    }
    base_->append(data);
  }

  void sync() override {
    // Counted first, so a failing sync leaves the base file unsynced.
    layer_.count_call(File_operation::sync, path_);
    base_->sync();
  }

  void close() override {
    try {
      layer_.count_call(File_operation::close, path_);
    } catch (const std::system_error&) {
      // The caller must see the armed error, so one from the base's own close is dropped here.
      try {
        base_->close();
      } catch (const std::system_error&) {
      }
      throw;
    }
    base_->close();
  }

 private:
  Fault_injecting_file_system& layer_;
  std::unique_ptr<Writable_file> base_;
  std::filesystem::path path_;
};

}  // namespace

const char* operation_name(File_operation operation) {
  // With no default label, a compiler can warn about an enumerator that has no name here.
  switch (operation) {
    case File_operation::open: return "open";
    case File_operation::write: return "write";
    case File_operation::close: return "close";
    case File_operation::sync: return "sync";
    case File_operation::rename: return "rename";
    case File_operation::link: return "link";
    case File_operation::remove: return "remove";
    case File_operation::sync_folder: return "sync_folder";
    case File_operation::sync_files: return "sync_files";
    case File_operation::sync_tree: return "sync_tree";
    case File_operation::open_for_reading: return "open_for_reading";
    case File_operation::read: return "read";
    case File_operation::status: return "status";
    case File_operation::list_folder: return "list_folder";
    case File_operation::resolve: return "resolve";
    case File_operation::lock: return "lock";
  }
  return "?";
}

Fault_injecting_file_system::Fault_injecting_file_system(File_system& base) : base_(base) {}

// Each operation holds one arming, and a new one replaces it. `n` counts from the last reset, not
// from now: after 3 calls, n = 5 fails the second call from here, while n = 2 has passed and does
// not fire.
void Fault_injecting_file_system::fail_call(File_operation operation, int n, std::errc error) {
  std::lock_guard lock(mutex_);
  armed_[index_of(operation)] = Armed{n, error, nullptr};
}

void Fault_injecting_file_system::throw_at_call(File_operation operation, int n, std::exception_ptr thrown) {
  std::lock_guard lock(mutex_);
  // The error is only a filler: next_call_fails rethrows `thrown` before a caller can use it.
  armed_[index_of(operation)] = Armed{n, std::errc::io_error, std::move(thrown)};
}

int Fault_injecting_file_system::calls(File_operation operation) const {
  std::lock_guard lock(mutex_);
  return calls_[index_of(operation)];
}

bool Fault_injecting_file_system::failed() const {
  std::lock_guard lock(mutex_);
  return failed_;
}

void Fault_injecting_file_system::reset() {
  std::lock_guard lock(mutex_);
  // The paths in opened_ stay, so a file opened before the reset is still matched to its path when
  // it is read afterwards.
  calls_ = {};
  armed_ = {};
  failed_ = false;
}

void Fault_injecting_file_system::count_only_below(const std::filesystem::path& folder) {
  std::lock_guard lock(mutex_);
  counted_below_ = folder.lexically_normal();
}

// Compares names only, without a look at the disk, so links are not followed. Below "/a/b", the
// path "/a/b/c" gives "c" and the folder itself ".", both watched; "/a/bc" gives "../bc" and is
// not. An absolute path against a relative folder gives an empty result, also not watched.
bool Fault_injecting_file_system::watched(const std::filesystem::path& path) const {
  if (counted_below_.empty()) return true;
  const std::filesystem::path relative = path.lexically_normal().lexically_relative(counted_below_);
  return !relative.empty() && *relative.begin() != "..";
}

// Counts the call and tells whether it is the armed one; `error` is set only then. Takes the mutex
// itself, so the caller must not hold it.
bool Fault_injecting_file_system::next_call_fails(File_operation operation, const std::filesystem::path& path,
                                                  std::errc& error) {
  std::lock_guard lock(mutex_);
  // Tested before the count is raised, so that calls elsewhere do not shift which call is the nth.
  if (!watched(path)) return false;
  const std::size_t i = index_of(operation);
  ++calls_[i];
  // Equality makes an arming fire once: with n = 2 the second call fails and the third passes,
  // without disarming.
  if (armed_[i].call == 0 || armed_[i].call != calls_[i]) return false;
  error = armed_[i].error;
  // Set before the rethrow, so that failed() is true for both kinds of failure.
  failed_ = true;
  if (armed_[i].thrown) std::rethrow_exception(armed_[i].thrown);
  return true;
}

void Fault_injecting_file_system::count_call(File_operation operation, const std::filesystem::path& path) {
  std::errc error{};
  if (next_call_fails(operation, path, error)) throw_injected(error, operation, path);
}

bool Fault_injecting_file_system::next_read_fails(File_operation operation, int fd, std::errc& error) {
  std::filesystem::path path;
  {
    // The lock ends with this block because next_call_fails takes the same mutex, which is not
    // recursive.
    std::lock_guard lock(mutex_);
    const auto it = opened_.find(fd);
    // A file opened by another layer is not watched when only some are.
    if (it == opened_.end() && !counted_below_.empty()) return false;
    // A descriptor not in the map leaves the path empty. That happens here only when every call is
    // watched, so the read is still counted.
    if (it != opened_.end()) path = it->second;
  }
  return next_call_fails(operation, path, error);
}

// Whether the call `fails` judges (next_call_fails by path, next_read_fails by
// descriptor) is the armed one; then errno holds its error, as after a
// failed system call.
template <typename Judge, typename Of>
bool Fault_injecting_file_system::fails_with_errno(Judge fails, File_operation operation, const Of& of) {
  std::errc error{};
  if (!(this->*fails)(operation, of, error)) return false;
  // The values of std::errc are the errno numbers themselves, io_error being EIO. Set last, so
  // that nothing overwrites it before the caller returns -1.
  errno = static_cast<int>(error);
  return true;
}

int Fault_injecting_file_system::open_for_reading(const std::filesystem::path& path, int flags) {
  // An armed open returns before the base is asked, so no descriptor exists and none is recorded.
  if (fails_with_errno(&Fault_injecting_file_system::next_call_fails, File_operation::open_for_reading, path)) return -1;
  const int fd = base_.open_for_reading(path, flags);
  if (fd >= 0) {
    // A descriptor number comes back once its file is closed: the newest
    // file opened under it is the one read.
    std::lock_guard lock(mutex_);
    opened_[fd] = path;
  }
  return fd;
}

ssize_t Fault_injecting_file_system::read(int fd, void* data, std::size_t length) {
  if (fails_with_errno(&Fault_injecting_file_system::next_read_fails, File_operation::read, fd)) return -1;
  return base_.read(fd, data, length);
}

ssize_t Fault_injecting_file_system::read_at(int fd, void* data, std::size_t length, off_t offset) {
  // Shares the count of read(): one read followed by one read_at makes two calls of
  // File_operation::read.
  if (fails_with_errno(&Fault_injecting_file_system::next_read_fails, File_operation::read, fd)) return -1;
  return base_.read_at(fd, data, length, offset);
}

int Fault_injecting_file_system::status(const std::filesystem::path& path, struct stat& result, bool follow) {
  if (fails_with_errno(&Fault_injecting_file_system::next_call_fails, File_operation::status, path)) return -1;
  return base_.status(path, result, follow);
}

int Fault_injecting_file_system::status_of(int fd, struct stat& result) {
  // Shares the count of status(), but is judged by the path its descriptor was opened under.
  if (fails_with_errno(&Fault_injecting_file_system::next_read_fails, File_operation::status, fd)) return -1;
  return base_.status_of(fd, result);
}

std::vector<Listed_entry> Fault_injecting_file_system::list_folder(const std::filesystem::path& folder,
                                                                   std::error_code& error) {
  std::errc injected{};
  // When the failure is armed the base is not asked at all; otherwise setting `error` is left to
  // the base.
  if (next_call_fails(File_operation::list_folder, folder, injected)) {
    error = std::make_error_code(injected);
    return {};
  }
  return base_.list_folder(folder, error);
}

std::filesystem::path Fault_injecting_file_system::resolved(const std::filesystem::path& path,
                                                            std::error_code& error) {
  std::errc injected{};
  if (next_call_fails(File_operation::resolve, path, injected)) {
    error = std::make_error_code(injected);
    return {};
  }
  return base_.resolved(path, error);
}

std::unique_ptr<File_lock> Fault_injecting_file_system::lock_file(const std::filesystem::path& path,
                                                                 std::error_code& error) {
  std::errc injected{};
  if (next_call_fails(File_operation::lock, path, injected)) {
    error = std::make_error_code(injected);
    return nullptr;
  }
  return base_.lock_file(path, error);
}

std::unique_ptr<Writable_file> Fault_injecting_file_system::open_for_writing(const std::filesystem::path& path) {
  // Counted before the base opens anything, so a failing open neither creates the file nor empties
  // one already there.
  count_call(File_operation::open, path);
  return std::make_unique<Faulty_file>(*this, base_.open_for_writing(path), path);
}

std::unique_ptr<Writable_file> Fault_injecting_file_system::open_for_appending(const std::filesystem::path& path) {
  count_call(File_operation::open, path);
  return std::make_unique<Faulty_file>(*this, base_.open_for_appending(path), path);
}

void Fault_injecting_file_system::rename(const std::filesystem::path& from, const std::filesystem::path& to) {
  // Only the old name is judged: under count_only_below, a move into the watched folder from
  // outside passes uncounted.
  count_call(File_operation::rename, from);
  base_.rename(from, to);
}

void Fault_injecting_file_system::link(const std::filesystem::path& existing,
                                       const std::filesystem::path& new_name) {
  // As with rename, the existing name decides whether the call is watched, not the new one.
  count_call(File_operation::link, existing);
  base_.link(existing, new_name);
}

void Fault_injecting_file_system::remove(const std::filesystem::path& path) {
  count_call(File_operation::remove, path);
  base_.remove(path);
}

void Fault_injecting_file_system::limit_room(std::uintmax_t bytes, const std::filesystem::path& only_below) {
  const std::lock_guard lock(mutex_);
  // A fixed ceiling, which writes do not use up. UINTMAX_MAX lifts it again.
  room_limit_ = bytes;
  room_limited_below_ = only_below.lexically_normal();
}

File_system::Room Fault_injecting_file_system::room_in(const std::filesystem::path& folder) {
  Room room = base_.room_in(folder);
  const std::lock_guard lock(mutex_);
  const std::filesystem::path relative = folder.lexically_normal().lexically_relative(room_limited_below_);
  const bool limited = room_limited_below_.empty() || (!relative.empty() && *relative.begin() != "..");
  // The limit can only lower the figure: with a limit of 1000, 5000 bytes free are told as 1000,
  // but 500 stay 500.
  if (limited) room.available = std::min(room.available, room_limit_);
  return room;
}

void Fault_injecting_file_system::sync_folder(const std::filesystem::path& folder) {
  count_call(File_operation::sync_folder, folder);
  base_.sync_folder(folder);
}

void Fault_injecting_file_system::sync_files(std::span<const std::filesystem::path> files,
                                             std::span<const std::filesystem::path> folders) {
  // Counted once, by the first path that is watched.
  std::filesystem::path first;
  {
    // watched() reads counted_below_ and needs the mutex held; the block releases it before
    // count_call takes it again.
    std::lock_guard lock(mutex_);
    for (const auto& list : {files, folders})
      for (const std::filesystem::path& path : list)
        if (first.empty() && watched(path)) first = path;
  }
  // Reached with a path in hand only when none is watched; count_call then judges this one
  // unwatched too, and the sync passes uncounted.
  if (first.empty() && !files.empty()) first = files.front();
  if (first.empty() && !folders.empty()) first = folders.front();
  count_call(File_operation::sync_files, first);
  base_.sync_files(files, folders);
}

void Fault_injecting_file_system::sync_tree(const std::filesystem::path& folder) {
  count_call(File_operation::sync_tree, folder);
  base_.sync_tree(folder);
}

// This and the two calls below have no File_operation, so they are neither counted nor made to
// fail.
std::optional<File_identity> Fault_injecting_file_system::identity_of(int fd) { return base_.identity_of(fd); }

std::optional<Stamp_keeping> Fault_injecting_file_system::stamp_keeping_of(int fd) {
  return base_.stamp_keeping_of(fd);
}

void Fault_injecting_file_system::wait_for_times(std::int64_t nanoseconds) { base_.wait_for_times(nanoseconds); }

// Reading_passed_on forwards the reading calls; the writing ones are handed to the base here,
// unchanged.
std::unique_ptr<Writable_file> Played_file_times::open_for_writing(const std::filesystem::path& path) {
  return base_.open_for_writing(path);
}

std::unique_ptr<Writable_file> Played_file_times::open_for_appending(const std::filesystem::path& path) {
  return base_.open_for_appending(path);
}

void Played_file_times::rename(const std::filesystem::path& from, const std::filesystem::path& to) {
  base_.rename(from, to);
}

void Played_file_times::link(const std::filesystem::path& existing, const std::filesystem::path& new_name) {
  base_.link(existing, new_name);
}

void Played_file_times::remove(const std::filesystem::path& path) { base_.remove(path); }

void Played_file_times::sync_folder(const std::filesystem::path& folder) { base_.sync_folder(folder); }

void Played_file_times::sync_files(std::span<const std::filesystem::path> files,
                                   std::span<const std::filesystem::path> folders) {
  base_.sync_files(files, folders);
}

void Played_file_times::sync_tree(const std::filesystem::path& folder) { base_.sync_tree(folder); }

std::optional<File_identity> Played_file_times::identity_of(int fd) {
  std::optional<File_identity> identity = base_.identity_of(fd);
  if (!identity) return identity;
  // The modification time is shifted first because the change time may be taken from it, already
  // shifted. With times 100 and 250 and 10 ahead, the result is 110 and 110 when the change time
  // follows, else 110 and 260.
  identity->modified_ns += play_.ahead_ns;
  identity->changed_ns = play_.change_follows_modification ? identity->modified_ns
                                                           : identity->changed_ns + play_.ahead_ns;
  return identity;
}

std::optional<Stamp_keeping> Played_file_times::stamp_keeping_of(int fd) {
  // The identity is asked only to learn whether the descriptor can be looked at; the answer itself
  // is the test's choice.
  if (!base_.identity_of(fd)) return std::nullopt;
  return play_.keeping;
}

void Played_file_times::wait_for_times(std::int64_t nanoseconds) {
  // Keeps the maximum across threads: a failed exchange reloads `longest`, and the loop ends once
  // the stored value is at least this wait. Longer waits are recorded although not slept: with a
  // step of 10 ns, 11 is slept and 12 only recorded.
  std::int64_t longest = longest_wait_.load();
  while (nanoseconds > longest && !longest_wait_.compare_exchange_weak(longest, nanoseconds)) {
  }
  // The rule waits a nanosecond past the step: an identity is settled more
  // than one step after its last change.
  if (nanoseconds <= play_.keeping.step_ns + 1) base_.wait_for_times(nanoseconds);
}

int Kernel_copying_nothing::clone(int, int) {
  // Posix_file::append_copy takes this as no shared extents and goes on to copy_range.
  errno = EOPNOTSUPP;
  return -1;
}

ssize_t Kernel_copying_nothing::copy_range(int, loff_t*, int, std::size_t) {
  // `from` is left untouched, so append_copy sees nothing copied at offset 0 and falls back to
  // reading and appending. Each such copy therefore adds one call.
  ++calls_;
  return 0;
}

}  // namespace sarnik
