#include "foundation/checksummed_file.hpp"

#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <iterator>
#include <optional>
#include <sstream>

#include <fcntl.h>
#include <sys/stat.h>

#include "foundation/fault_injection.hpp"
#include "foundation/logging_control.hpp"
#include "foundation/md5.hpp"
#include "support/pipe_watch.hpp"
#include "support/temp_folder.hpp"

namespace sarnik {
namespace {

using testing::read_bytes;
using testing::Temp_folder;
using testing::write_bytes;

void write_checksummed(const std::filesystem::path& path, const std::string& content) {
  fingerprint_protected_ofile out(path);
  ASSERT_TRUE(out.is_open());
  out << content;
  out.close();
}

std::string read_checksummed(const std::filesystem::path& path, bool accept_missing = false) {
  fingerprint_protected_ifile in(path, std::ios::binary, accept_missing);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

std::string consistency_text(const std::filesystem::path& path) {
  return "Konsistenscheck fejlede for filen \"" + path.string() + "\"";
}

// The same through the reader that checks on the way, refusing as a reader
// of it does.
std::string read_checked(const std::filesystem::path& path, bool accept_missing = false) {
  fingerprint_checked_ifile in(path, accept_missing);
  std::string text(std::istreambuf_iterator<char>(in), {});
  if (!in.matches()) throw std::runtime_error(consistency_text(path));
  return text;
}

void expect_refused(const std::filesystem::path& path, bool accept_missing = false) {
  for (const auto read : {read_checksummed, read_checked}) {
    try {
      read(path, accept_missing);
      ADD_FAILURE() << "no exception";
    } catch (const std::runtime_error& e) {
      EXPECT_EQ(std::string(e.what()), consistency_text(path));
    }
  }
}

TEST(ChecksummedFileTest, WrittenFilesReadBackAndCarryASeededFingerprint) {
  Temp_folder folder;
  const auto path = folder / "kontoplan.csv";
  std::string content = "\"1010\";\"Salg\"\n";
  for (int i = 0; i < 20000; ++i) content += "\"" + std::to_string(i) + "\";\"Linje æøå\"\n";
  write_checksummed(path, content);
  EXPECT_EQ(read_checksummed(path), content);
  EXPECT_EQ(read_checked(path), content);

  const std::string sidecar = read_bytes(folder / "kontoplan.csv.checksum");
  EXPECT_EQ(sidecar.size(), 32u);
  EXPECT_EQ(sidecar.find_first_not_of("0123456789abcdef"), std::string::npos);
  EXPECT_EQ(sidecar, compute_fingerprint(path));
  EXPECT_NE(sidecar, MD5Sum(content).hexdigest());  // a plain MD5 is no fingerprint
}

TEST(ChecksummedFileTest, ChangedBytesAreRefused) {
  struct Row {
    const char* name;
    std::function<void(const std::filesystem::path& data, const std::filesystem::path& sidecar)> damage;
  };
  const Row rows[] = {
      {"one byte of the data changed",
       [](const auto& data, const auto&) {
         auto bytes = read_bytes(data);
         bytes[3] ^= 1;
         write_bytes(data, bytes);
       }},
      {"data grew by a line end", [](const auto& data, const auto&) { write_bytes(data, read_bytes(data) + "\n"); }},
      {"one digit of the sidecar changed",
       [](const auto&, const auto& sidecar) {
         auto digits = read_bytes(sidecar);
         digits[10] = digits[10] == '0' ? '1' : '0';
         write_bytes(sidecar, digits);
       }},
      {"sidecar in upper case",
       [](const auto&, const auto& sidecar) {
         auto digits = read_bytes(sidecar);
         for (char& c : digits) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
         ASSERT_NE(digits, read_bytes(sidecar));  // the fingerprint has letters to raise
         write_bytes(sidecar, digits);
       }},
      {"sidecar empty", [](const auto&, const auto& sidecar) { write_bytes(sidecar, ""); }},
      {"data file gone", [](const auto& data, const auto&) { std::filesystem::remove(data); }},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    Temp_folder folder;
    const auto path = folder / "posteringer.csv";
    write_checksummed(path, "\"1\";\"2023-01-01\";\"100,00\"\n");
    row.damage(path, fingerprint_path(path));
    EXPECT_FALSE(validate_fingerprint(path, true));
    expect_refused(path);
    expect_refused(path, true);  // accepting a missing sidecar accepts no wrong one
  }
}

TEST(ChecksummedFileTest, WhiteSpaceAroundTheFingerprintIsAccepted) {
  for (const char* frame : {"%\n", "%\r\n", " %", "\n%\n\n"}) {
    SCOPED_TRACE(frame);
    Temp_folder folder;
    const auto path = folder / "index.csv";
    write_checksummed(path, "\"1\";\"Regnskab\"\n");
    std::string text = frame;
    text.replace(text.find('%'), 1, read_bytes(fingerprint_path(path)));
    write_bytes(fingerprint_path(path), text);
    EXPECT_EQ(read_checksummed(path), "\"1\";\"Regnskab\"\n");
    EXPECT_EQ(read_checked(path), "\"1\";\"Regnskab\"\n");
  }
}

TEST(ChecksummedFileTest, AMissingSidecarIsAcceptedOnlyWhenTheCallerSaysSo) {
  Temp_folder folder;
  const auto path = folder / "firma.csv";
  write_bytes(path, "\"firmanavn\";\"A/S\"\n");
  EXPECT_TRUE(validate_fingerprint(path, true));
  EXPECT_FALSE(validate_fingerprint(path, false));
  EXPECT_EQ(read_checksummed(path, true), "\"firmanavn\";\"A/S\"\n");
  EXPECT_EQ(read_checked(path, true), "\"firmanavn\";\"A/S\"\n");
  expect_refused(path, false);
}

// The error lines that `action` logs.
std::vector<std::string> logged_errors(const Temp_folder& folder, const std::function<void()>& action) {
  std::filesystem::remove(folder / "test.log");
  auto& control = logging::control();
  control.set_level(logging::severity_level::error);
  control.open_log_file(folder / "test.log");
  action();
  control.close_log_file();
  control.set_level(logging::severity_level::info);
  std::vector<std::string> lines;
  std::istringstream in(read_bytes(folder / "test.log"));
  for (std::string line; std::getline(in, line);) {
    const auto start = line.find("[error--]");
    if (start == std::string::npos) continue;
    const auto text = line.find("] ", start + 9);
    lines.push_back(line.substr(text + 2, line.size() - text - 2 - 3));  // without "[$]"
  }
  return lines;
}

TEST(ChecksummedFileTest, FailedChecksLogOneErrorLine) {
  Temp_folder folder;
  const auto path = folder / "firma.csv";
  write_bytes(path, "x");
  for (bool accept : {true, false}) {
    const auto lines = logged_errors(folder, [&] { (void)validate_fingerprint(path, accept); });
    EXPECT_EQ(lines, std::vector<std::string>{"validate_fingerprint: Failed to open \"" +
                                              fingerprint_path(path).string() + "\""});
  }
  const auto gone = folder / "gone.csv";
  write_bytes(fingerprint_path(gone), std::string(32, '0'));
  const auto lines = logged_errors(folder, [&] { EXPECT_FALSE(validate_fingerprint(gone, true)); });
  EXPECT_EQ(lines, std::vector<std::string>{"validate_fingerprint: exception: Kunne ikke åbne filen " + gone.string()});
}

TEST(ChecksummedFileTest, ACheckedFileThatCannotBeOpenedIsReported) {
  Temp_folder folder;
  const auto path = folder / "fakturaer.csv";  // neither file nor sidecar: the check lets it pass
  for (const auto read : {read_checksummed, read_checked}) {
    try {
      read(path, true);
      FAIL() << "no exception";
    } catch (const std::runtime_error& e) {
      EXPECT_STREQ(e.what(), "filen kunne ikke åbnes");
    }
  }
}

// A pipe standing as a data file or as its sidecar is damage: the check
// fails at once, as for a folder there, and nothing waits for a writer that
// never comes (the watch gives one, and tells, after a few seconds).
TEST(ChecksummedFileTest, PipesInPlaceOfFileOrSidecarAreDamageNeverWaitedOn) {
  Temp_folder folder;
  struct Case {
    const char* name;
    const char* pipe;     // the name made a pipe
    const char* sidecar;  // the other one, as a good sidecar or data file; empty: none
    bool accept_missing;
    bool check_looks;  // whether the check alone looks at the pipe
  } cases[] = {
      {"the data file, its sidecar good", "a.csv", "a.csv.checksum", false, true},
      {"the data file, without a sidecar that may be missing", "b.csv", "", true, false},
      {"the sidecar", "c.csv.checksum", "c.csv", false, true},
      {"the sidecar that may be missing", "d.csv.checksum", "d.csv", true, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string data_name = std::string(c.pipe).substr(0, 5);
    const auto path = folder / data_name;
    if (*c.sidecar != 0) {
      write_checksummed(path, "x;y\n");
      std::filesystem::remove(folder / c.pipe);
    }
    testing::Pipe_watch pipes({folder / c.pipe});
    if (c.check_looks) EXPECT_FALSE(validate_fingerprint(path, c.accept_missing));
    expect_refused(path, c.accept_missing);
    pipes.stop();
    EXPECT_FALSE(pipes.released()) << "waited on the pipe";
  }
}

// A failure that says nothing of the files (too many files open, no
// memory) is told as what it is, naming a file that is there: never as a
// file that fails its check, nor by the name of a sidecar's sidecar, which
// never was. A look at an open file that fails is a file that cannot be
// read.
TEST(ChecksummedFileTest, FailuresThatSayNothingOfTheFilesTravelOnAsWhatTheyAre) {
  Temp_folder folder;
  const auto path = folder / "bilag.csv";
  write_checksummed(path, "x;y\n");
  const auto sidecar = fingerprint_path(path);
  const auto unreadable = [](const std::filesystem::path& p, const std::string& reason, const std::string& remedy) {
    return "thrown: Filen \"" + p.string() + "\" kunne ikke læses:\n" + reason + "\n" + remedy;
  };
  const struct {
    const char* name;
    File_operation operation;
    std::errc error;  // std::errc{}: no memory
    std::function<std::string()> run;
    std::string outcome;
  } rows[] = {
      {"too many files open, looking for the sidecar of a sidecar", File_operation::open_for_reading,
       std::errc::too_many_files_open, [&] { return sidecar_fingerprint(sidecar).value_or("(none)"); },
       unreadable(sidecar, "Der er for mange åbne filer", "Prøv igen.")},
      {"too many files open, reading a sidecar", File_operation::open_for_reading, std::errc::too_many_files_open,
       [&] { return sidecar_fingerprint(path).value_or("(none)"); },
       unreadable(sidecar, "Der er for mange åbne filer", "Prøv igen.")},
      {"the look at the open sidecar fails", File_operation::status, std::errc::io_error,
       [&] { return sidecar_fingerprint(path).value_or("(none)"); },
       unreadable(sidecar, "Fejl under læsning eller skrivning på drevet", "Kontrollér drevet, og prøv igen.")},
      {"no memory while the data file is checked", File_operation::status, std::errc{},
       [&] { return std::string(validate_fingerprint(path, false) ? "true" : "false"); }, "thrown: std::bad_alloc"},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    Fault_injecting_file_system layer;
    // The data file's look comes after the sidecar's.
    const int call = row.error == std::errc{} ? 2 : 1;
    if (row.error == std::errc{})
      layer.throw_at_call(row.operation, call, std::make_exception_ptr(std::bad_alloc()));
    else
      layer.fail_call(row.operation, call, row.error);
    std::string outcome;
    {
      Scoped_file_system in_force(layer);
      try {
        outcome = row.run();
      } catch (const std::exception& e) {
        outcome = std::string("thrown: ") + e.what();
      }
    }
    EXPECT_TRUE(layer.failed());
    EXPECT_EQ(outcome, row.outcome);
  }
}

TEST(ChecksummedFileTest, SidecarPathAppendsToTheWholeName) {
  EXPECT_EQ(fingerprint_path("/a/b/kontoplan.csv"), std::filesystem::path("/a/b/kontoplan.csv.checksum"));
  EXPECT_EQ(fingerprint_path("/a/b/testfil"), std::filesystem::path("/a/b/testfil.checksum"));
  EXPECT_EQ(fingerprint_path("slægtslinje.csv"), std::filesystem::path("slægtslinje.csv.checksum"));
}

TEST(ChecksummedFileTest, WriteFingerprintSealsAnExistingFile) {
  Temp_folder folder;
  const auto path = folder / "bilag.csv";
  write_bytes(path, "x\n");
  write_fingerprint(path);
  EXPECT_EQ(read_checksummed(path), "x\n");
  try {
    write_fingerprint(folder / "missing.csv");
    FAIL() << "no exception";
  } catch (const std::runtime_error& e) {
    EXPECT_EQ(std::string(e.what()), "Kunne ikke åbne filen " + (folder / "missing.csv").string());
  }
  EXPECT_FALSE(std::filesystem::exists(fingerprint_path(folder / "missing.csv")));
}

// Appending carries the fingerprint on, from the sum a check handed out or
// from the file itself, to the same sidecar as sealing the grown file anew;
// a check that fails hands out nothing.
TEST(ChecksummedFileTest, AppendingCarriesTheFingerprintOn) {
  Temp_folder folder;
  for (const bool carried : {false, true}) {
    SCOPED_TRACE(carried ? "carried on" : "read again");
    const auto path = folder / (carried ? "a.csv" : "b.csv");
    write_checksummed(path, "first\n");
    std::optional<MD5Sum> present;
    ASSERT_TRUE(validate_fingerprint(path, false, carried ? &present : nullptr));
    EXPECT_EQ(present.has_value(), carried);
    append_to_checksummed_file(path, "second\n", present ? &*present : nullptr);
    EXPECT_EQ(read_checksummed(path), "first\nsecond\n");
    const std::string sidecar = read_bytes(fingerprint_path(path));
    write_fingerprint(path);
    EXPECT_EQ(sidecar, read_bytes(fingerprint_path(path)));
  }
  const auto changed = folder / "c.csv";
  write_checksummed(changed, "x\n");
  write_bytes(changed, "y\n");
  std::optional<MD5Sum> present;
  EXPECT_FALSE(validate_fingerprint(changed, false, &present));
  EXPECT_FALSE(present.has_value());
}

TEST(ChecksummedFileTest, AWriterWithoutCloseChangesNothing) {
  Temp_folder folder;
  const auto path = folder / "kassekladde.csv";
  write_checksummed(path, "old\n");
  {
    fingerprint_protected_ofile out(path);
    out << "half a daybook";
  }  // as when an exception passes
  EXPECT_EQ(read_checksummed(path), "old\n");
  EXPECT_EQ(folder.names(), (std::set<std::string>{"kassekladde.csv", "kassekladde.csv.checksum"}));
}

TEST(ChecksummedFileTest, AWriterThatCannotOpenReportsOnClose) {
  Temp_folder folder;
  const auto path = folder / "no such folder" / "stamdata.csv";
  fingerprint_protected_ofile out(path);
  EXPECT_FALSE(out.is_open());
  EXPECT_FALSE(out.good());
  out << "ignored";
  try {
    out.close();
    FAIL() << "no exception";
  } catch (const Write_error& e) {
    EXPECT_EQ(std::string(e.what()),
              "Kunne ikke oprette filen \"" + path.string() + "\":\nFilen eller mappen findes ikke");
  }
  EXPECT_THROW(out.close(), Write_error);  // and again
}

TEST(ChecksummedFileTest, ClosingTwiceAfterSuccessDoesNothingMore) {
  Temp_folder folder;
  const auto path = folder / "varer.csv";
  fingerprint_protected_ofile out(path);
  out << "a";
  out.close();
  EXPECT_FALSE(out.is_open());
  out.close();
  out << "b";  // a closed stream takes nothing
  EXPECT_FALSE(out.good());
  EXPECT_EQ(read_checksummed(path), "a");
}

// ---- Reading once, checking on the way

// The check covers the whole file also when its reader stops early, and
// tells which bytes it read: their running sum and the file that held them.
TEST(ChecksummedFileTest, TheCheckOnTheWayCoversTheWholeFile) {
  Temp_folder folder;
  const auto path = folder / "posteringer.csv";
  std::string content;
  for (int i = 0; i < 100000; ++i) content += "\"" + std::to_string(i) + "\";\"Linje æøå\"\n";
  write_checksummed(path, content);
  {
    fingerprint_checked_ifile in(path, false);
    EXPECT_EQ(in.size(), content.size());
    std::string first;
    std::getline(in, first);
    EXPECT_EQ(first, "\"0\";\"Linje æøå\"");
    ASSERT_TRUE(in.matches());
    ASSERT_TRUE(in.bytes().has_value());
    MD5Sum sum = in.bytes()->sum;
    EXPECT_EQ(sum.finalize(), read_bytes(fingerprint_path(path)));
    struct stat status {};
    ASSERT_EQ(::stat(path.c_str(), &status), 0);
    EXPECT_EQ(in.bytes()->identity.inode, status.st_ino);
    EXPECT_EQ(in.bytes()->identity.size, content.size());
  }
  // The last byte changed: a reader that stopped at the first line is told.
  std::string damaged = content;
  damaged.back() = ' ';
  write_bytes(path, damaged);
  fingerprint_checked_ifile in(path, false);
  std::string first;
  std::getline(in, first);
  EXPECT_FALSE(in.matches());
  EXPECT_FALSE(in.matches());  // the answer stays
  EXPECT_FALSE(in.bytes().has_value());
}

// The bytes of a checksummed file as a reader learns them.
std::optional<Fingerprinted_bytes> learnt_bytes(const std::filesystem::path& path) {
  fingerprint_checked_ifile in(path, false);
  if (!in.matches()) return std::nullopt;
  return in.bytes();
}

// A writer that starts with the bytes a reader learnt of the file writes the
// same file and sidecar as one that writes everything, and a writer after it
// can carry on from what it wrote: without reading them on a file system
// whose change time is the kernel's own (once the identity has settled,
// within one step of the times), else by reading them. A file changed in any
// way since is not taken: the caller writes the whole. The file systems are
// played over the machine's, so that the test does not hang on its times.
TEST(ChecksummedFileTest, AGrownFileCarriesTheOldBytesOver) {
  const Played_file_times::Play kernel_kept{{true, 4'000'000}};
  // As exFAT and FUSE keep times: putting them back puts the change time back.
  const Played_file_times::Play following{{false, 4'000'000}, 0, true};
  for (const Played_file_times::Play& play : {kernel_kept, following}) {
    SCOPED_TRACE(play.keeping.kernel_change_time ? "the kernel's change time" : "a change time that follows");
    Played_file_times played(play);
    Scoped_file_system scope(played);
    Temp_folder folder;
    const auto path = folder / "bogførte_kladdeposter.csv";
    write_checksummed(path, "\"header\"\n\"1\"\n");
    std::optional<Fingerprinted_bytes> known = learnt_bytes(path);
    ASSERT_TRUE(known.has_value());
    for (const char* tail : {"\"2\"\n", "\"3\";\"æøå\"\n"}) {
      SCOPED_TRACE(tail);
      const std::string before = read_bytes(path);
      fingerprint_protected_ofile out(path);
      out.keep_written();
      ASSERT_TRUE(out.begin_with(*known));
      out << tail;
      out.prepare();
      EXPECT_EQ(read_bytes(path), before);  // the old file stays until replaced
      out.close();
      ASSERT_TRUE(out.written().has_value());
      EXPECT_EQ(out.written()->settled, play.keeping.kernel_change_time);
      known = out.written();
      EXPECT_EQ(read_bytes(path), before + tail);
      const std::string sidecar = read_bytes(fingerprint_path(path));
      write_fingerprint(path);
      EXPECT_EQ(sidecar, read_bytes(fingerprint_path(path)));
    }
    EXPECT_EQ(read_checked(path), "\"header\"\n\"1\"\n\"2\"\n\"3\";\"æøå\"\n");
  }

  struct Row {
    const char* name;
    std::function<void(const std::filesystem::path&)> change;
  };
  const Row rows[] = {
      {"written anew with the same bytes", [](const auto& path) { write_checksummed(path, read_bytes(path)); }},
      {"grown in place", [](const auto& path) { append_to_checksummed_file(path, "\"4\"\n"); }},
      {"touched",
       [](const auto& path) {
         const timespec times[2] = {{12345, 0}, {12345, 0}};
         ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), times, 0), 0);
       }},
      {"changed in place, its times put back",
       [](const auto& path) {
         struct stat before {};
         ASSERT_EQ(::stat(path.c_str(), &before), 0);
         std::fstream file(path, std::ios::in | std::ios::out | std::ios::binary);
         file.seekp(2);
         file << 'E';
         file.close();
         const timespec times[2] = {before.st_atim, before.st_mtim};
         ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), times, 0), 0);
         write_fingerprint(path);
       }},
      {"gone", [](const auto& path) { std::filesystem::remove(path); }},
  };
  // On the machine's own file system, whatever it is, and on one whose
  // change time follows.
  Played_file_times played(following);
  for (File_system* layer : {&file_system(), static_cast<File_system*>(&played)}) {
    Scoped_file_system scope(*layer);
    for (const Row& row : rows) {
      SCOPED_TRACE(std::string(row.name) + (layer == &played ? ", a change time that follows" : ""));
      Temp_folder folder;
      const auto path = folder / "bogførte_kladdeposter.csv";
      write_checksummed(path, "\"header\"\n");
      const std::optional<Fingerprinted_bytes> known = learnt_bytes(path);
      ASSERT_TRUE(known.has_value());
      row.change(path);
      fingerprint_protected_ofile out(path);
      EXPECT_FALSE(out.begin_with(*known));
      out << "whole\n";
      out.close();
      EXPECT_EQ(read_checked(path), "whole\n");
    }
  }
}

// A failure while the old bytes are copied leaves the old file and its
// sidecar as they were.
TEST(ChecksummedFileTest, AFailedCopyOfTheOldBytesChangesNothing) {
  Temp_folder folder;
  const auto path = folder / "posteringer.csv";
  write_checksummed(path, std::string(3 << 20, 'x'));
  const std::optional<Fingerprinted_bytes> known = learnt_bytes(path);
  ASSERT_TRUE(known.has_value());
  const std::string old_sidecar = read_bytes(fingerprint_path(path));
  for (int n = 1; n <= 4; ++n) {
    SCOPED_TRACE("write " + std::to_string(n));
    Fault_injecting_file_system faults;
    Scoped_file_system scope(faults);
    faults.fail_call(File_operation::write, n);
    try {
      fingerprint_protected_ofile out(path);
      if (out.begin_with(*known)) out << "tail\n";
      out.close();
    } catch (const std::exception&) {
    }
    EXPECT_TRUE(faults.failed());
    EXPECT_EQ(read_bytes(path), std::string(3 << 20, 'x'));
    EXPECT_EQ(read_bytes(fingerprint_path(path)), old_sidecar);
    EXPECT_EQ(folder.names(), (std::set<std::string>{"posteringer.csv", "posteringer.csv.checksum"}));
  }
}

}  // namespace
}  // namespace sarnik
