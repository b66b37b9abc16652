#pragma once
// Streams that fail on cue, to show that the register readers and writers
// notice a failed stream instead of reporting success.
#include <istream>
#include <ostream>
#include <stdexcept>
#include <streambuf>
#include <string>

namespace sarnik::test {

// Accepts `capacity` bytes, then refuses every further byte (a full disk).
class Full_disk_buffer : public std::streambuf {
 public:
  explicit Full_disk_buffer(std::size_t capacity) : capacity_(capacity) {}
  const std::string& written() const { return written_; }

 protected:
  int_type overflow(int_type c) override {
    if (traits_type::eq_int_type(c, traits_type::eof())) return traits_type::not_eof(c);
    if (written_.size() >= capacity_) return traits_type::eof();
    written_ += traits_type::to_char_type(c);
    return c;
  }
  std::streamsize xsputn(const char* s, std::streamsize n) override {
    std::streamsize done = 0;
    while (done < n && written_.size() < capacity_) written_ += s[done++];
    return done;
  }

 private:
  std::size_t capacity_;
  std::string written_;
};

// Delivers `content`, then fails the way a broken device does: the stream
// that reads it goes bad.
class Broken_device_buffer : public std::streambuf {
 public:
  explicit Broken_device_buffer(std::string content) : content_(std::move(content)) {
    setg(content_.data(), content_.data(), content_.data() + content_.size());
  }

 protected:
  int_type underflow() override { throw std::runtime_error("device error"); }

 private:
  std::string content_;
};

}  // namespace sarnik::test
