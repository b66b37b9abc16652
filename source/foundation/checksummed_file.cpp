#include "foundation/checksummed_file.hpp"

#include <algorithm>
#include <array>
#include <cerrno>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <system_error>
#include <thread>

#include <gsl/narrow>
#include <stdexcept>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "foundation/contract.hpp"
#include "foundation/file_system.hpp"
#include "foundation/os_error.hpp"
#include "foundation/logging.hpp"
#include "foundation/md5.hpp"
#include "foundation/regular_file.hpp"
#include "foundation/safe_write.hpp"

namespace sarnik {
namespace {

// Mixed into every fingerprint, so that a plain MD5 of a file is not a valid
// fingerprint. Changing it makes every existing book unreadable.
constexpr char protection_constant[16] = {'\x4b', '\x6f', '\x6c', '\x76', '\x1d', '\xa7', '\x3e', '\x91',
                                          '\x58', '\xc2', '\x0b', '\xe4', '\x73', '\x2f', '\xd6', '\x85'};

std::string_view protection_seed() { return std::string_view(protection_constant, sizeof protection_constant); }

// What open_plain_file returns for something that stands there but is no
// regular file (a folder, pipe, socket or device): damage, never "missing".
constexpr int no_regular_file = -2;

// Opens a plain file for reading without waiting on it (a named pipe would
// block the open); -1 for a failed open (errno tells why), no_regular_file
// for anything but a regular file.
int open_plain_file(const std::filesystem::path& path) {
  int fd;
  do {
    fd = file_system().open_for_reading(path, O_NONBLOCK | O_CLOEXEC);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0) return -1;
  struct stat status {};
  const bool looked = file_system().status_of(fd, status) == 0;
  if (!looked || !S_ISREG(status.st_mode)) {
    const int error = errno;
    ::close(fd);
    errno = error;  // the caller tells the reason by it
    return looked ? no_regular_file : -1;
  }
  return fd;
}

std::optional<File_identity> identity_of(int fd) { return file_system().identity_of(fd); }

// The longest step of a file system's times that is waited out for an
// identity to settle: a tick of the kernel's clock is a few milliseconds;
// whole seconds are not waited for.
constexpr std::int64_t longest_settling_ns = 50'000'000;

// Whether a failed open (its errno) found nothing there, rather than
// something it was not let read.
bool nothing_there(int error) { return error == ENOENT || error == ENOTDIR; }

Read_error unreadable(const std::filesystem::path& path, int error) {
  return Read_error(path, std::error_code(error, std::generic_category()));
}

// The first word of the sidecar of `data_file` as `>>` reads it; nothing
// when there is none. A sidecar that is there but cannot be read throws
// unreadable(): it is no missing sidecar.
std::optional<std::string> sidecar_word(const std::filesystem::path& data_file) {
  const std::filesystem::path sidecar = fingerprint_path(data_file);
  const int fd = open_plain_file(sidecar);
  // A sidecar that is no file matches no fingerprint, even where a missing
  // one would be accepted.
  if (fd == no_regular_file) return std::string();
  if (fd < 0 && nothing_there(errno)) return std::nullopt;
  if (fd < 0) {
    // An open may fail for the process's sake (too many files open, no
    // memory) before it finds whether anything stands there. The failure
    // names the file that is there: the sidecar, or else the file whose
    // check failed. The sidecar of a sidecar (a check of every packed file
    // looks for one) never was, and a text naming it would send the user
    // looking for it.
    const int error = errno;
    struct stat status {};
    const bool sidecar_there = file_system().status(sidecar, status, true) == 0 || !nothing_there(errno);
    throw unreadable(sidecar_there ? sidecar : data_file, error);
  }
  std::string text(1 << 16, '\0');
  std::size_t got = 0;
  while (got < text.size()) {
    const ssize_t n = file_system().read(fd, text.data() + got, text.size() - got);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      const int error = errno;
      ::close(fd);
      throw unreadable(sidecar, error);
    }
    if (n == 0) break;
    got += static_cast<std::size_t>(n);
  }
  ::close(fd);
  text.resize(got);
  constexpr std::string_view space = " \t\n\v\f\r";
  const std::size_t first = text.find_first_not_of(space);
  if (first == std::string::npos) return std::string();
  const std::size_t end = text.find_first_of(space, first);
  return text.substr(first, end == std::string::npos ? std::string::npos : end - first);
}

}  // namespace

std::filesystem::path fingerprint_path(const std::filesystem::path& data_file) {
  std::filesystem::path sidecar = data_file;
  sidecar += ".checksum";
  return sidecar;
}

std::optional<std::string> sidecar_fingerprint(const std::filesystem::path& data_file) {
  return sidecar_word(data_file);
}

std::string compute_fingerprint(const std::filesystem::path& data_file) {
  return md5_of_file(data_file, protection_seed());
}

std::string fingerprint_of(std::string_view content) {
  MD5Sum sum = start_fingerprint();
  sum.update(content.data(), gsl::narrow<std::uint32_t>(content.size()));
  return sum.finalize();
}

MD5Sum start_fingerprint() {
  MD5Sum sum;
  sum.update(protection_seed().data(), static_cast<std::uint32_t>(protection_seed().size()));
  return sum;
}

void write_fingerprint(const std::filesystem::path& data_file) {
  write_file_safely(fingerprint_path(data_file), compute_fingerprint(data_file));
}

void append_to_checksummed_file(const std::filesystem::path& data_file, std::string_view tail,
                                const MD5Sum* present) {
  MD5Sum sum = present != nullptr ? *present : md5_sum_of_file(data_file, protection_seed());
  sum.update(tail.data(), gsl::narrow<std::uint32_t>(tail.size()));
  {
    const auto file = file_system().open_for_appending(data_file);
    file->append(tail);
    file->sync();
    file->close();
  }
  write_file_safely(fingerprint_path(data_file), sum.finalize());
}

bool validate_fingerprint(const std::filesystem::path& data_file, bool accept_missing,
                          std::optional<MD5Sum>* present) {
  const auto sidecar_path = fingerprint_path(data_file);
  Regular_ifstream sidecar(sidecar_path);
  if (!sidecar.is_open()) {
    logging::log_error() << "validate_fingerprint: Failed to open \"" << sidecar_path.string() << "\"";
    // A sidecar the system would not let be read is neither missing nor
    // damaged: the user is told why.
    sidecar.refuse_unreadable();
    // A sidecar that stands there but is no file (a folder, a pipe) is
    // damage, not a sidecar that is missing.
    return accept_missing && !sidecar.open_error().refuses_kind();
  }
  std::string word;
  sidecar >> word;
  sidecar.refuse_unreadable();
  // Only a data file that is missing beside its sidecar, is no file or holds
  // other bytes fails the check. Any other failure (a read the system
  // refused, no memory) says nothing of the file and travels on as it is.
  Regular_ifstream data(data_file);
  if (!data.is_open()) {
    data.refuse_unreadable();
    const Open_error& why = data.open_error();
    logging::log_error() << "validate_fingerprint: exception: "
                         << (why.refuses_kind() ? std::string(why.what()) : "Kunne ikke åbne filen " + data_file.string());
    return false;
  }
  MD5Sum sum = start_fingerprint();
  add_file_to_sum(sum, data, data_file);
  const MD5Sum running = sum;
  if (word != sum.finalize()) return false;
  if (present != nullptr) *present = running;
  return true;
}

// Collects what the stream writes in a buffer of its own and hands it to the
// staged file in large pieces, feeding the fingerprint on the way.
class fingerprint_protected_ofile::Buffer final : public std::streambuf {
 public:
  explicit Buffer(const std::filesystem::path& path) : data_(path), space_(1 << 16) {
    sum_.update(protection_seed().data(), static_cast<std::uint32_t>(protection_seed().size()));
    setp(space_.data(), space_.data() + space_.size());
  }

  // Hands on what is buffered. False after any failure, which is kept.
  bool drain() {
    if (error_) return false;
    const auto n = static_cast<std::size_t>(pptr() - pbase());
    if (n > 0 && !put({pbase(), n})) return false;
    setp(space_.data(), space_.data() + space_.size());
    return true;
  }

  const std::exception_ptr& error() const { return error_; }
  Staged_file& data() { return data_; }
  MD5Sum& sum() { return sum_; }
  // Bytes handed on so far.
  std::uint64_t count() const { return count_; }
  bool empty() const { return count_ == 0 && pptr() == pbase(); }

  // The first `bytes` bytes of `source`, whose running sum is `sum`, become
  // the content so far. Throws Write_error; precondition: empty().
  void begin_with_copy(int source, std::uint64_t bytes, const MD5Sum& sum) {
    data_.append_copy(source, bytes);
    sum_ = sum;
    count_ = bytes;
  }

  // The same for bytes whose sum is only expected to be `sum`: they are
  // read, summed and written in one pass, so that what is written is what
  // was summed. False when the source is shorter or cannot be read or its
  // sum is another; the content is then unusable. Throws Write_error;
  // precondition: empty().
  bool begin_with_checked_copy(int source, std::uint64_t bytes, const MD5Sum& sum) {
    MD5Sum read = sum_;  // the seed alone
    std::vector<char> piece(static_cast<std::size_t>(std::min<std::uint64_t>(bytes, 1u << 20)));
    for (std::uint64_t done = 0; done < bytes;) {
      const auto want = static_cast<std::size_t>(std::min<std::uint64_t>(bytes - done, piece.size()));
      const ssize_t n = ::pread(source, piece.data(), want, static_cast<off_t>(done));
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) return false;
      read.update(piece.data(), static_cast<std::uint32_t>(n));
      data_.append({piece.data(), static_cast<std::size_t>(n)});
      count_ += static_cast<std::uint64_t>(n);
      done += static_cast<std::uint64_t>(n);
    }
    MD5Sum expected = sum;
    MD5Sum found = read;
    if (found.finalize() != expected.finalize()) return false;
    sum_ = read;
    return true;
  }

 protected:
  int_type overflow(int_type c) override {
    if (!drain()) return traits_type::eof();
    if (!traits_type::eq_int_type(c, traits_type::eof())) {
      *pptr() = traits_type::to_char_type(c);
      pbump(1);
    }
    return traits_type::not_eof(c);
  }

  std::streamsize xsputn(const char* s, std::streamsize n) override {
    if (n < epptr() - pptr()) return std::streambuf::xsputn(s, n);
    // Large pieces go straight through.
    if (!drain() || !put({s, static_cast<std::size_t>(n)})) return 0;
    return n;
  }

  int sync() override { return drain() ? 0 : -1; }

 private:
  bool put(std::string_view bytes) {
    try {
      // MD5 takes at most 2^32-1 bytes in one feed.
      for (std::size_t done = 0; done < bytes.size();) {
        const std::size_t piece = std::min<std::size_t>(bytes.size() - done, 1u << 30);
        sum_.update(bytes.data() + done, static_cast<std::uint32_t>(piece));
        done += piece;
      }
      data_.append(bytes);
      count_ += bytes.size();
      return true;
    } catch (...) {
      error_ = std::current_exception();
      setp(nullptr, nullptr);  // every later write fails at once
      return false;
    }
  }

  Staged_file data_;
  MD5Sum sum_;
  std::uint64_t count_ = 0;
  std::vector<char> space_;
  std::exception_ptr error_;
};

fingerprint_protected_ofile::fingerprint_protected_ofile(const std::filesystem::path& path,
                                                         std::ios_base::openmode)
    : std::ostream(nullptr), path_(path) {
  try {
    buffer_ = std::make_unique<Buffer>(path);
    rdbuf(buffer_.get());
  } catch (const std::exception&) {
    failure_ = std::current_exception();
    state_ = State::failed;
    setstate(std::ios_base::failbit);
  }
}

// Without a successful close() the staged files take their temporaries with
// them and the old files stay.
fingerprint_protected_ofile::~fingerprint_protected_ofile() { rdbuf(nullptr); }

void fingerprint_protected_ofile::drop_files(State state) {
  state_ = state;
  rdbuf(nullptr);  // the stream is bad from here on
  buffer_.reset();
  sidecar_.reset();
  placed_.reset();
}

void fingerprint_protected_ofile::throw_if_failed() const {
  if (state_ != State::failed) return;
  if (failure_) std::rethrow_exception(failure_);
  throw std::runtime_error("Fejl ved skrivning af filen \"" + path_.string() + "\"");
}

void fingerprint_protected_ofile::fail_with(const std::exception& error) {
  drop_files(State::failed);
  if (auto* write_error = dynamic_cast<const Write_error*>(&error))
    failure_ = std::make_exception_ptr(*write_error);
  else
    failure_ = std::make_exception_ptr(std::runtime_error(error.what()));
  std::rethrow_exception(failure_);
}

void fingerprint_protected_ofile::prepare() {
  throw_if_failed();
  PRECONDITION(state_ != State::replaced);
  if (state_ == State::prepared) return;
  try {
    const bool drained = buffer_->drain();
    if (buffer_->error()) std::rethrow_exception(buffer_->error());
    if (!drained || fail() || bad())
      throw std::runtime_error("Fejl ved skrivning af filen \"" + path_.string() + "\"");
    buffer_->data().finish();
    const MD5Sum running = buffer_->sum();
    sidecar_ = std::make_unique<Staged_file>(fingerprint_path(path_));
    sidecar_->append(buffer_->sum().finalize());
    sidecar_->finish();
    // The rename keeps the staged file's inode, size and modification time
    // but moves its change time: the identity put in place is learnt after
    // it, through a descriptor that stays with the file whatever its name.
    written_.reset();
    placed_.reset();
    if (keep_written_) {
      auto placed = std::make_unique<Placed>();
      placed->fd = ::open(buffer_->data().temporary().c_str(), O_RDONLY | O_CLOEXEC);
      const std::optional<File_identity> identity = placed->fd >= 0 ? identity_of(placed->fd) : std::nullopt;
      if (identity && identity->size == buffer_->count()) {
        placed->sum = running;
        placed->identity = *identity;
        placed_ = std::move(placed);
      }
    }
  } catch (const std::exception& error) {
    fail_with(error);
  }
  state_ = State::prepared;
}

fingerprint_protected_ofile::Placed::~Placed() {
  if (fd >= 0) ::close(fd);
}

std::exception_ptr fingerprint_protected_ofile::write_failure() const {
  if (buffer_ && buffer_->error()) return buffer_->error();
  return failure_;
}

void fingerprint_protected_ofile::start_again() {
  auto fresh = std::make_unique<Buffer>(path_);
  rdbuf(fresh.get());
  buffer_ = std::move(fresh);  // the old temporary goes with the old buffer
}

bool fingerprint_protected_ofile::begin_with(const Fingerprinted_bytes& known) {
  throw_if_failed();
  PRECONDITION(state_ == State::open && buffer_->empty());
  const int fd = open_plain_file(path_);
  if (fd < 0) return false;
  const std::optional<File_identity> identity = identity_of(fd);
  bool carried = identity == known.identity;
  try {
    if (carried && known.settled) {
      buffer_->begin_with_copy(fd, known.identity.size, known.sum);
      // A change while they were copied shows in the identity.
      carried = identity_of(fd) == identity;
    } else if (carried) {
      // A change in the last step of the file's times may have kept its
      // identity: the bytes themselves tell.
      carried = buffer_->begin_with_checked_copy(fd, known.identity.size, known.sum);
    }
    if (!carried && !buffer_->empty()) start_again();
  } catch (const std::exception& error) {
    ::close(fd);
    fail_with(error);
  }
  ::close(fd);
  return carried;
}

void fingerprint_protected_ofile::learn_placed() noexcept {
  written_.reset();
  const std::unique_ptr<Placed> placed = std::move(placed_);
  if (!placed) return;
  std::int64_t taken = clock_now_ns();
  const std::optional<File_identity> now = identity_of(placed->fd);
  // Anything but the change time moved since the rename is another's change.
  const File_identity& staged = placed->identity;
  if (!now || now->device != staged.device || now->inode != staged.inode || now->size != staged.size ||
      now->modified_ns != staged.modified_ns)
    return;
  const std::optional<Stamp_keeping> keeping = file_system().stamp_keeping_of(placed->fd);
  if (!keeping) return;
  bool settled = identity_settled(*now, *keeping, taken);
  // The rename has just moved the change time: on a file system whose change
  // time is the kernel's own, in fine steps, the step it fell in is waited
  // out, and an identity the same after it is one that any later change
  // moves. Never more than one step: times further ahead of the clock (a
  // clock set back, a server's clock) are not waited for, and the next
  // writer reads the bytes.
  const std::int64_t wait = std::max(now->modified_ns, now->changed_ns) + keeping->step_ns + 1 - taken;
  if (!settled && keeping->kernel_change_time && keeping->step_ns <= longest_settling_ns &&
      wait <= keeping->step_ns + 1) {
    file_system().wait_for_times(wait);
    taken = clock_now_ns();
    if (identity_of(placed->fd) != now) return;
    settled = identity_settled(*now, *keeping, taken);
  }
  written_ = Fingerprinted_bytes{placed->sum, *now, settled};
}

void fingerprint_protected_ofile::close() {
  if (state_ == State::replaced) return;
  fingerprint_protected_ofile* self[] = {this};
  replace_together(self);
}

void replace_together(std::span<fingerprint_protected_ofile* const> files) {
  using State = fingerprint_protected_ofile::State;
  try {
    for (auto* f : files) f->prepare();
    std::vector<Staged_file*> staged;
    for (auto* f : files) {
      staged.push_back(f->sidecar_.get());
      staged.push_back(&f->buffer_->data());
    }
    replace_files(staged);
    for (auto* f : files) f->learn_placed();
  } catch (...) {
    const auto error = std::current_exception();
    for (auto* f : files) {
      if (f->state_ == State::failed) continue;
      f->drop_files(State::failed);
      f->failure_ = error;
    }
    throw;
  }
  for (auto* f : files) f->drop_files(State::replaced);
}

std::string failed_check_text(const std::filesystem::path& path) {
  return "Konsistenscheck fejlede for filen \"" + path.string() + "\"";
}

fingerprint_protected_ifile::fingerprint_protected_ifile(const std::filesystem::path& path,
                                                         std::ios_base::openmode /*mode*/, bool accept_missing,
                                                         std::optional<MD5Sum>* present) {
  const std::string damaged = failed_check_text(path);
  if (!validate_fingerprint(path, accept_missing, present)) throw std::runtime_error(damaged);
  open(path);
  refuse_unreadable();
  if (!is_open()) throw std::runtime_error(open_error().refuses_kind() ? damaged : "filen kunne ikke åbnes");
}

// Hands out the file's bytes in large pieces. The fingerprint is fed with
// each piece on a thread of its own while the reader parses it (a file of
// one piece is fed here), so reading and checking take the time of the
// slower of the two rather than of both.
class fingerprint_checked_ifile::Buffer final : public std::streambuf {
 public:
  Buffer(int fd, std::uint64_t size) : fd_(fd) {
    const auto piece = static_cast<std::size_t>(std::min<std::uint64_t>(size + 1, piece_size));
    for (auto& space : space_) space.resize(piece);
    sum_.update(protection_seed().data(), static_cast<std::uint32_t>(protection_seed().size()));
    if (size >= piece_size) {
      try {
        hasher_ = std::thread([this] { feed_pieces(); });
      } catch (const std::system_error&) {
        // No thread to be had: the pieces are fed here.
      }
    }
  }
  ~Buffer() override {
    stop_hasher();
    ::close(fd_);
  }

  // Reads to the end and waits for the fingerprint of every piece. False
  // after a read error.
  bool read_rest() {
    while (fill()) {
    }
    stop_hasher();
    return !failed_;
  }
  int fd() const { return fd_; }
  // The running sum; complete once read_rest() returned.
  MD5Sum& sum() { return sum_; }
  std::uint64_t count() const { return count_; }
  int error() const { return error_; }

 protected:
  int_type underflow() override {
    if (gptr() == egptr() && !fill()) return traits_type::eof();
    return traits_type::to_int_type(*gptr());
  }

 private:
  static constexpr std::size_t piece_size = 1 << 20;
  static constexpr std::size_t ring = 3;

  bool fill() {
    while (!failed_ && !at_end_) {
      std::vector<char>& space = space_[pieces_ % ring];
      // The piece that held this room before must have been fed.
      if (hasher_.joinable()) {
        std::unique_lock lock(mutex_);
        fed_.wait(lock, [&] { return pieces_fed_ + ring > pieces_; });
      }
      const ssize_t n = file_system().read(fd_, space.data(), space.size());
      if (n < 0) {
        if (errno == EINTR) continue;
        error_ = errno;
        failed_ = true;
        break;
      }
      if (n == 0) {
        at_end_ = true;
        break;
      }
      count_ += static_cast<std::uint64_t>(n);
      lengths_[pieces_ % ring] = static_cast<std::size_t>(n);
      if (hasher_.joinable()) {
        std::lock_guard lock(mutex_);
        ++pieces_;
        waiting_.notify_one();
      } else {
        sum_.update(space.data(), static_cast<std::uint32_t>(n));
        ++pieces_;
      }
      setg(space.data(), space.data(), space.data() + n);
      return true;
    }
    setg(nullptr, nullptr, nullptr);
    return false;
  }

  // The hasher: feeds the pieces in order as they come.
  void feed_pieces() {
    std::unique_lock lock(mutex_);
    for (;;) {
      waiting_.wait(lock, [&] { return stop_ || pieces_fed_ < pieces_; });
      if (pieces_fed_ == pieces_) return;  // stopped, all fed
      const std::size_t slot = pieces_fed_ % ring;
      lock.unlock();
      sum_.update(space_[slot].data(), static_cast<std::uint32_t>(lengths_[slot]));
      lock.lock();
      ++pieces_fed_;
      fed_.notify_one();
    }
  }

  // Lets the hasher feed what was read, and ends it.
  void stop_hasher() noexcept {
    if (!hasher_.joinable()) return;
    {
      std::lock_guard lock(mutex_);
      stop_ = true;
    }
    waiting_.notify_one();
    hasher_.join();
  }

  int fd_;
  std::array<std::vector<char>, ring> space_;
  std::array<std::size_t, ring> lengths_{};
  MD5Sum sum_;
  std::uint64_t count_ = 0;
  bool at_end_ = false;
  bool failed_ = false;
  int error_ = 0;
  std::thread hasher_;
  std::mutex mutex_;
  std::condition_variable waiting_;  // for the hasher: a piece read, or stop
  std::condition_variable fed_;      // for the reader: a piece fed
  std::size_t pieces_ = 0;           // read
  std::size_t pieces_fed_ = 0;
  bool stop_ = false;
};

fingerprint_checked_ifile::fingerprint_checked_ifile(const std::filesystem::path& path, bool accept_missing)
    : std::istream(nullptr), path_(path) {
  const auto failed = [&] { return std::runtime_error(failed_check_text(path)); };
  expected_ = sidecar_word(path);
  if (!expected_) {
    logging::log_error() << "validate_fingerprint: Failed to open \"" << fingerprint_path(path).string() << "\"";
    if (!accept_missing) throw failed();
  }
  const int fd = open_plain_file(path);
  if (fd == -1 && !nothing_there(errno)) throw unreadable(path, errno);
  if (fd < 0) {
    if (expected_ || fd == no_regular_file) {
      logging::log_error() << "validate_fingerprint: exception: Kunne ikke åbne filen " << path.string();
      throw failed();
    }
    throw std::runtime_error("filen kunne ikke åbnes");
  }
  // The clock is read first: a change after it moves the identity's times
  // past it.
  opened_at_ = clock_now_ns();
  opened_ = identity_of(fd);
  if (opened_) size_ = opened_->size;
  buffer_ = std::make_unique<Buffer>(fd, size_);
  rdbuf(buffer_.get());
}

fingerprint_checked_ifile::~fingerprint_checked_ifile() { rdbuf(nullptr); }

std::error_code fingerprint_checked_ifile::read_error() const noexcept {
  if (buffer_->error() == 0) return {};
  return {buffer_->error(), std::generic_category()};
}

bool fingerprint_checked_ifile::matches() {
  if (matched_) return *matched_;
  matched_ = false;
  if (!buffer_->read_rest()) {
    logging::log_error() << "validate_fingerprint: exception: Fejl under læsning af filen \"" << path_.string()
                         << "\": " << std::generic_category().message(buffer_->error());
    return false;
  }
  if (!expected_) return *(matched_ = true);
  const MD5Sum running = buffer_->sum();
  if (*expected_ != buffer_->sum().finalize()) return false;
  // Bytes read while the file changed in place are carried by no one.
  const std::optional<File_identity> identity = identity_of(buffer_->fd());
  if (identity && identity == opened_ && identity->size == buffer_->count()) {
    const std::optional<Stamp_keeping> keeping = file_system().stamp_keeping_of(buffer_->fd());
    bytes_ = Fingerprinted_bytes{running, *identity, keeping && identity_settled(*identity, *keeping, opened_at_)};
  }
  return *(matched_ = true);
}

}  // namespace sarnik
