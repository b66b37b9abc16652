#include "foundation/checksummed_file.hpp"

#include <algorithm>
#include <cstdint>

#include <gsl/narrow>
#include <stdexcept>
#include <vector>

#include "foundation/contract.hpp"
#include "foundation/file_system.hpp"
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

}  // namespace

std::filesystem::path fingerprint_path(const std::filesystem::path& data_file) {
  std::filesystem::path sidecar = data_file;
  sidecar += ".checksum";
  return sidecar;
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
    // A sidecar that stands there but is no file (a folder, a pipe) is
    // damage, not a sidecar that is missing.
    return accept_missing && !sidecar.open_error().refuses_kind();
  }
  try {
    std::string word;
    sidecar >> word;
    MD5Sum sum = md5_sum_of_file(data_file, protection_seed());
    const MD5Sum running = sum;
    if (word != sum.finalize()) return false;
    if (present != nullptr) *present = running;
    return true;
  } catch (const std::exception& error) {
    logging::log_error() << "validate_fingerprint: exception: " << error.what();
    return false;
  }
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
      return true;
    } catch (...) {
      error_ = std::current_exception();
      setp(nullptr, nullptr);  // every later write fails at once
      return false;
    }
  }

  Staged_file data_;
  MD5Sum sum_;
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
    sidecar_ = std::make_unique<Staged_file>(fingerprint_path(path_));
    sidecar_->append(buffer_->sum().finalize());
    sidecar_->finish();
  } catch (const std::exception& error) {
    fail_with(error);
  }
  state_ = State::prepared;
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

fingerprint_protected_ifile::fingerprint_protected_ifile(const std::filesystem::path& path,
                                                         std::ios_base::openmode /*mode*/, bool accept_missing,
                                                         std::optional<MD5Sum>* present) {
  const std::string damaged = "Konsistenscheck fejlede for filen \"" + path.string() + "\"";
  if (!validate_fingerprint(path, accept_missing, present)) throw std::runtime_error(damaged);
  open(path);
  if (!is_open()) throw std::runtime_error(open_error().refuses_kind() ? damaged : "filen kunne ikke åbnes");
}

}  // namespace sarnik
