/*
 * Checks that text crossing the console layer is valid UTF-8, with bytes that cannot be decoded
 * turned into U+FFFD (EF BF BD). Pipes stand in for the console's file descriptors, and a
 * pseudo-terminal is used where the code must see a real terminal. Output is collected from the
 * far end with a helper that reads until end of file or a pause. Tests that redirect stdout or
 * stderr save the descriptor first and put it back before checking what was written.
 */
#include "foundation/utf8_console.hpp"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <iostream>
#include <istream>
#include <ostream>
#include <poll.h>
#include <pty.h>
#include <sstream>
#include <string>
#include <unistd.h>

namespace sarnik {
namespace {

std::string drain(int fd) {
  std::string out;
  char bytes[512];
  for (;;) {
    pollfd p{fd, POLLIN, 0};
    if (::poll(&p, 1, 200) <= 0) break;
    const ssize_t n = ::read(fd, bytes, sizeof bytes);
    if (n <= 0) break;
    out.append(bytes, static_cast<std::size_t>(n));
  }
  return out;
}

TEST(Utf8CommandLineTest, ArgumentsAreRepairedAndRestored) {
  char a0[] = "kolvaro";
  char a1[] = "--log";
  char a2[] = "l\xF8g.txt";  // a byte that is not UTF-8
  char a3[] = "æøå";
  char* vector[] = {a0, a1, a2, a3, nullptr};
  int argc = 4;
  char** argv = vector;
  {
    // Takes over both variables for the length of the block; its destructor puts the old pointer
    // back, which the checks after the block rely on.
    Utf8_command_line command_line(argc, argv);
    ASSERT_EQ(argc, 4);
    EXPECT_NE(argv, vector);
    EXPECT_STREQ(argv[0], "kolvaro");
    EXPECT_STREQ(argv[1], "--log");
    EXPECT_STREQ(argv[2], "l\xEF\xBF\xBDg.txt");
    EXPECT_STREQ(argv[3], "æøå");
    EXPECT_EQ(argv[4], nullptr);
  }
  EXPECT_EQ(argc, 4);
  EXPECT_EQ(argv, vector);
}

TEST(Utf8ConsoleTest, OutputBufferWritesValidUtf8AcrossFlushes) {
  int fds[2];
  ASSERT_EQ(::pipe(fds), 0);
  {
    // The block must end before the write end is closed: the last text is never flushed
    // explicitly, so the buffer's destructor has to write what remains.
    winutf8::utf8_console_output_streambuf buffer(fds[1]);
    std::ostream out(&buffer);
    // The first flush must hold back the lone C3 rather than replace it, because B8 in the next
    // write completes ø.
    out << "æ" << "\xC3" << std::flush << "\xB8" << std::flush;  // ø split between two writes
    out << "a\xFF" << "b";
    out << std::string(600, 'x');  // more than one buffer full
  }
  ::close(fds[1]);
  // The literal is split before "b" because b is a hex digit and would be read as part of the \xBD
  // escape.
  EXPECT_EQ(drain(fds[0]), "æøa\xEF\xBF\xBD" "b" + std::string(600, 'x'));
  ::close(fds[0]);
}

TEST(Utf8ConsoleTest, OutputBufferReportsAFailedWrite) {
  int fds[2];
  ASSERT_EQ(::pipe(fds), 0);
  ::close(fds[0]);
  ::signal(SIGPIPE, SIG_IGN);
  winutf8::utf8_console_output_streambuf buffer(fds[1]);
  std::ostream out(&buffer);
  // With the read end closed and SIGPIPE ignored, the write returns an error instead of killing
  // the process, and the flush turns that into badbit.
  out << "x" << std::flush;
  EXPECT_TRUE(out.bad());
  ::close(fds[1]);
}

TEST(Utf8ConsoleTest, InputBufferRepairsAndEndsForGood) {
  int fds[2];
  ASSERT_EQ(::pipe(fds), 0);
  // FF can never be valid, while the final C3 is only known to be incomplete at end of input; each
  // becomes one U+FFFD.
  const std::string sent = "æøå\xFF linje\nnæste \xC3";
  ASSERT_EQ(::write(fds[1], sent.data(), sent.size()), static_cast<ssize_t>(sent.size()));
  ::close(fds[1]);
  winutf8::utf8_console_input_streambuf buffer(fds[0]);
  std::istream in(&buffer);
  std::string line;
  ASSERT_TRUE(std::getline(in, line));
  EXPECT_EQ(line, "æøå\xEF\xBF\xBD linje");
  ASSERT_TRUE(std::getline(in, line));
  EXPECT_EQ(line, "næste \xEF\xBF\xBD");
  EXPECT_FALSE(std::getline(in, line));
  // Clearing the state makes get() ask the buffer again, so the end must come from the buffer and
  // not from a leftover eofbit.
  in.clear();
  EXPECT_EQ(in.get(), std::char_traits<char>::eof());
  ::close(fds[0]);
}

TEST(Utf8ConsoleTest, InputBufferKeepsBytesToPutBack) {
  int fds[2];
  ASSERT_EQ(::pipe(fds), 0);
  ASSERT_EQ(::write(fds[1], "ab", 2), 2);
  winutf8::utf8_console_input_streambuf buffer(fds[0]);
  std::istream in(&buffer);
  EXPECT_EQ(in.get(), 'a');
  EXPECT_EQ(in.get(), 'b');
  // Sent only after "ab" is used up, so the next get() has to refill; the two ungets then step
  // back over c and b, across that refill.
  ASSERT_EQ(::write(fds[1], "c", 1), 1);
  EXPECT_EQ(in.get(), 'c');  // a new read; the earlier bytes stay for putting back
  EXPECT_TRUE(in.unget());
  EXPECT_TRUE(in.unget());
  EXPECT_EQ(in.get(), 'b');
  ::close(fds[1]);
  ::close(fds[0]);
}

TEST(Utf8ConsoleTest, RedirectedStreamKeepsItsBuffer) {
  int saved = ::dup(STDOUT_FILENO);
  int fds[2];
  ASSERT_EQ(::pipe(fds), 0);
  // Text already buffered must go to the real stdout, not into the pipe.
  std::cout.flush();
  ::dup2(fds[1], STDOUT_FILENO);
  std::streambuf* before = std::cout.rdbuf();
  {
    // The null entry is skipped, so one set-up results; a pipe is no terminal, so it leaves the
    // stream's buffer alone.
    auto set_up = winutf8::install_console_utf8({&std::cout, nullptr});
    ASSERT_EQ(set_up->size(), 1u);
    EXPECT_FALSE(set_up->front()->installed());
    EXPECT_EQ(std::cout.rdbuf(), before);
    std::cout << "bytes \xFF unchanged" << std::flush;
  }
  ::dup2(saved, STDOUT_FILENO);
  ::close(saved);
  ::close(fds[1]);
  EXPECT_EQ(drain(fds[0]), "bytes \xFF unchanged");
  ::close(fds[0]);
}

TEST(Utf8ConsoleTest, TerminalGetsConvertingBufferUntilTheEnd) {
  int master = -1;
  int slave = -1;
  ASSERT_EQ(::openpty(&master, &slave, nullptr, nullptr, nullptr), 0);
  std::clog.flush();
  const int saved = ::dup(STDERR_FILENO);
  ::dup2(slave, STDERR_FILENO);
  std::streambuf* before = std::clog.rdbuf();
  bool installed = false;
  {
    winutf8::windows_console_utf8 set_up(std::clog);
    // Kept in a local so that it can be checked once stderr is restored.
    installed = set_up.installed();
    std::clog << "æø\xFF";  // flushed when the set-up ends
  }
  std::streambuf* after = std::clog.rdbuf();
  ::dup2(saved, STDERR_FILENO);
  ::close(saved);
  EXPECT_TRUE(installed);
  EXPECT_EQ(after, before);
  // The slave is still open here, so no end of file comes and drain stops on its 200 ms timeout.
  EXPECT_EQ(drain(master), "æø\xEF\xBF\xBD");
  ::close(slave);
  ::close(master);
}

TEST(Utf8ConsoleTest, OtherStreamsAreRefused) {
  std::ostringstream os;
  try {
    winutf8::windows_console_utf8 set_up(os);
    FAIL() << "no error";
  } catch (const std::runtime_error& e) {
    EXPECT_STREQ(e.what(), "windows_console_utf8: unknown file handle");
  }
}

}  // namespace
}  // namespace sarnik
