#include "foundation/regular_file.hpp"

#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <iterator>
#include <string>
#include <vector>

#include "support/pipe_watch.hpp"
#include "support/temp_folder.hpp"

namespace sarnik {
namespace {

namespace fs = std::filesystem;
using testing::Pipe_watch;
using testing::Temp_folder;
using testing::write_bytes;

std::string q(const fs::path& path) { return "\"" + path.string() + "\""; }

// Only a regular file is opened, links followed; a pipe, socket, device or
// folder is refused at once with the text the user reads, a missing file
// too. A pipe without a writer would hold an open for ever: the watch shows
// that none was waited on.
TEST(RegularFileTest, WhatIsNoRegularFileIsRefusedAtOnce) {
  Temp_folder folder;
  write_bytes(folder / "fil.csv", "a;b\n");
  fs::create_symlink(folder / "fil.csv", folder / "genvej.csv");
  fs::create_directory(folder / "mappe.csv");
  Pipe_watch pipes({folder / "rør.csv"});
  fs::create_symlink(folder / "rør.csv", folder / "genvej til rør.csv");
  const std::string socket_path = (folder / "sokkel.csv").string();
  const int listener = ::socket(AF_UNIX, SOCK_STREAM, 0);
  ASSERT_GE(listener, 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  ASSERT_LT(socket_path.size(), sizeof address.sun_path);
  std::copy(socket_path.begin(), socket_path.end(), address.sun_path);
  ASSERT_EQ(::bind(listener, reinterpret_cast<const sockaddr*>(&address), sizeof address), 0);

  struct Row {
    const char* name;
    fs::path path;
    Open_error_kind kind;
    std::string text;
  } rows[] = {
      {"a regular file", folder / "fil.csv", Open_error_kind::none, ""},
      {"a link to one", folder / "genvej.csv", Open_error_kind::none, ""},
      {"missing", folder / "væk.csv", Open_error_kind::missing, "Filen " + q(folder / "væk.csv") + " findes ikke"},
      {"a folder", folder / "mappe.csv", Open_error_kind::folder, q(folder / "mappe.csv") + " er en mappe, ikke en fil"},
      {"a named pipe", folder / "rør.csv", Open_error_kind::not_regular,
       q(folder / "rør.csv") + " er ikke en almindelig fil"},
      {"a link to a named pipe", folder / "genvej til rør.csv", Open_error_kind::not_regular,
       q(folder / "genvej til rør.csv") + " er ikke en almindelig fil"},
      {"a socket", socket_path, Open_error_kind::not_regular, q(socket_path) + " er ikke en almindelig fil"},
      {"a device", "/dev/zero", Open_error_kind::not_regular, "\"/dev/zero\" er ikke en almindelig fil"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    Regular_ifstream in(row.path);
    EXPECT_EQ(in.is_open(), row.kind == Open_error_kind::none);
    EXPECT_EQ(in.open_error().kind(), row.kind);
    EXPECT_EQ(in.open_error().what(), row.text);
    if (row.kind == Open_error_kind::none) {
      EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), "a;b\n");
      EXPECT_NO_THROW(in.require_open("ikke åbnet"));
      continue;
    }
    EXPECT_TRUE(in.fail());
    // The caller's own words for a file it cannot open; what is there but no
    // file says so.
    try {
      in.require_open("ikke åbnet");
      ADD_FAILURE() << "no exception";
    } catch (const std::runtime_error& e) {
      EXPECT_EQ(e.what(), in.open_error().refuses_kind() ? row.text : std::string("ikke åbnet"));
    }
    try {
      ::close(open_regular_file(row.path));
      ADD_FAILURE() << "no exception";
    } catch (const Open_error& e) {
      EXPECT_EQ(e.kind(), row.kind);
      EXPECT_EQ(e.what(), row.text);
    }
  }
  ::close(listener);
  pipes.stop();
  EXPECT_FALSE(pipes.released()) << "an open waited on the pipe";
}

// Read, seeking and telling as a file stream does, across the reads of a
// file larger than one buffer.
TEST(RegularFileTest, ReadsAndSeeksAsAFileStream) {
  Temp_folder folder;
  std::string bytes;
  for (int i = 0; bytes.size() < 200'000; ++i) bytes += "linje " + std::to_string(i) + "\n";
  write_bytes(folder / "stor.csv", bytes);
  Regular_ifstream in(folder / "stor.csv");
  ASSERT_TRUE(in.is_open());
  std::string line;
  ASSERT_TRUE(std::getline(in, line));
  EXPECT_EQ(line, "linje 0");
  EXPECT_EQ(in.tellg(), 8);

  struct Seek {
    std::streamoff offset;
    std::ios_base::seekdir from;
    std::streamoff expected;  // where it lands
  } seeks[] = {
      {-2, std::ios_base::end, static_cast<std::streamoff>(bytes.size()) - 2},
      {100'000, std::ios_base::beg, 100'000},
      {5, std::ios_base::cur, 100'007},  // after the two bytes read
      {-99'000, std::ios_base::cur, 1'009},
      {70'000, std::ios_base::beg, 70'000},
  };
  for (const Seek& s : seeks) {
    SCOPED_TRACE(s.expected);
    in.seekg(s.offset, s.from);
    EXPECT_EQ(in.tellg(), s.expected);
    char got[2] = {};
    ASSERT_TRUE(in.read(got, 2));
    EXPECT_EQ(std::string(got, 2), bytes.substr(static_cast<std::size_t>(s.expected), 2));
  }
  in.seekg(0);
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), bytes);
  EXPECT_FALSE(std::getline(in, line));
  EXPECT_TRUE(in.eof());
  EXPECT_FALSE(in.bad());
}

}  // namespace
}  // namespace sarnik
