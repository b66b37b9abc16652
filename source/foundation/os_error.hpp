#pragma once
// Operating-system errors (errno) as text: in English for log lines, and in
// Danish for the user. The user never sees the C library's English text: every
// message that passes on a reason from the system takes it from here. Work
// can watch here for the failures of the system it meets
// (System_failure_watch); the texts note nothing.
#include <atomic>
#include <cstdint>
#include <exception>
#include <ostream>
#include <string>
#include <system_error>

namespace sarnik {

struct Windows_error {
  // Code 0 leaves the message empty. A code the system knows gives
  // "Windows error code <hex>H: <system text>", any other
  // "Windows error code <hex>H" (hexadecimal in lower case, no leading zeros).
  explicit Windows_error(int code);

  int code;
  std::string message;
};

// Writes the message (so it can be streamed into a log record).
std::ostream& operator<<(std::ostream& os, const Windows_error& error);

// The reason of a failed system call as a Danish sentence without a full stop,
// e.g. "Der er ikke mere plads på disken" for ENOSPC. Codes of the generic and
// the system category are known by their errno value; any other code gives
// "Ukendt systemfejl (<value>)".
std::string danish_reason(std::error_code code);

// `text`, a colon, a line end and the Danish reason: the form in which a
// message that names a file passes on why the system refused it (the file's
// path may be long, so the reason starts a line of its own). The English
// text of the code is logged at warning severity with `text`.
std::string with_danish_reason(const std::string& text, std::error_code code);

// What the user can do about a file (or, with `folder`, a folder) that the
// system would not let be read for `code`, as a Danish sentence: give
// oneself access, mend or remove a link, give it a shorter name, look at the
// drive (a disk error), or try again.
std::string danish_remedy(std::error_code code, bool folder);

// What the user is told about an exception: for a filesystem error the
// Danish reason with the paths it names ("Fejl ved \"<path1>\"" ...), for any
// other system error (boost::system::system_error too) its Danish reason;
// for running out of memory (std::bad_alloc) "Der er ikke nok hukommelse";
// for an error of the program's logic that carries the C++ library's English
// text ("vector::_M_range_check: ...", "stoi", "std::bad_cast") a Danish
// sentence of an internal error saying what kind it is. Every other
// exception's what() unchanged, as the program's own texts are Danish.
std::string user_error_text(const std::exception& e);

// While one lives, notes the first failure of the system itself that a call
// on its thread meets, where the call fails: the file layer notes every
// failure it comes back with (file_system.hpp: file_system()), before anyone
// tells it, so that a failure told late is still placed where it came. A
// disk error, an access refused, too many open files, running out of memory
// and the like count, but not a name that is not there, is no folder, is a
// folder, is too long or leads round in links, which tell what a folder
// holds rather than how the system fares, nor a call interrupted. Work
// whose failures come back in its readers' words (a book's readers wrap the
// system's reason in their own) so still tells a failing disk from contents
// that do not read, and which came first: each failure noted takes the next
// number of one count for the whole process. Watches nest on a thread; the
// innermost one notes. Work the thread starts beside it (start_beside,
// side_by_side) is watched by the same watch (Adopted), so a reader that
// reads two files at once is watched whole; read what a watch noted once
// that work has ended.
class System_failure_watch {
 public:
  System_failure_watch() noexcept;
  ~System_failure_watch();
  System_failure_watch(const System_failure_watch&) = delete;
  System_failure_watch& operator=(const System_failure_watch&) = delete;

  // The failure noted; empty while none is.
  std::error_code failure() const noexcept;
  // Its number in the count; 0 while none is noted.
  std::uint64_t number() const noexcept { return number_.load(std::memory_order_acquire); }

  // Notes `code`, met just now, in the innermost watch of this thread, if it
  // is a failure of the system and the watch has noted none yet.
  static void note(std::error_code code) noexcept;

  // The innermost watch of the calling thread; nullptr when there is none.
  static System_failure_watch* innermost() noexcept;

  // While one lives, the calling thread notes in `watch` (a watch of the
  // thread that started this work, which outlives the work; nullptr for
  // none) until it makes watches of its own.
  class Adopted {
   public:
    explicit Adopted(System_failure_watch* watch) noexcept;
    ~Adopted();
    Adopted(const Adopted&) = delete;
    Adopted& operator=(const Adopted&) = delete;

   private:
    System_failure_watch* before_;
  };

 private:
  System_failure_watch* outer_;
  std::atomic<bool> claimed_{false};
  std::atomic<int> value_{0};
  std::atomic<const std::error_category*> category_{nullptr};
  std::atomic<std::uint64_t> number_{0};
};

// The next number of the count by which System_failure_watch orders the
// failures it notes: for a failure of another kind, to place it among them
// in time.
std::uint64_t next_failure_number() noexcept;

}  // namespace sarnik
