// slægtslinje.csv: the ancestor, one row per saved state.
#include <gtest/gtest.h>

#include <functional>
#include <sstream>

#include "foundation/fault_injection.hpp"
#include "kolvaro_engine/lineage.hpp"
#include "kolvaro_engine/metadata.hpp"
#include "stream_faults.hpp"
#include "support/temp_folder.hpp"

namespace sarnik {
namespace {

using testing::Temp_folder;

// Exercises the lineage first on in-memory streams and then as a file. A lineage begins with an
// ancestor, and each update adds a time and a uuid in memory and writes the complete list again.
// On disk this runs together with the metadata: saving the metadata produces the new state's uuid,
// which the lineage row then records, so the metadata must be written first. The remaining tests
// check refused input, failing file operations and broken preconditions.
std::string error_of(const std::function<void()>& f) {
  try {
    f();
  } catch (const std::exception& e) {
    return e.what();
  }
  return "(no error)";
}

// Parses straight from a string, so row errors can be tested without a file and its sidecar.
std::vector<Lineage_entry> parse_text(const std::string& content) {
  std::istringstream in(content);
  return parse_lineage(in);
}

TEST(Lineage, WritingAndUpdating) {
  Lineage lineage(Simple_date_time(2024, 3, 1, 8, 5, 0), "uuid-a");
  std::ostringstream first;
  write_lineage(lineage, first);
  EXPECT_EQ(first.str(), "\"tid\";\"uuid\"\n\"2024-03-01T08:05:00\";\"uuid-a\"\n");
  std::ostringstream second;
  lineage.update(Simple_date_time(2024, 3, 2, 10, 0, 0), "uuid-b", second);
  // The update writes header and old rows again, not just the new row, so its output is the first
  // text plus one line.
  EXPECT_EQ(second.str(), first.str() + "\"2024-03-02T10:00:00\";\"uuid-b\"\n");
  EXPECT_EQ(lineage.size(), 2u);
  EXPECT_EQ(lineage.ancestor().uuid, "uuid-a");
  EXPECT_EQ(Lineage(parse_text(second.str())), lineage);
  // An invalid time gives an empty text rather than an error.
  EXPECT_EQ(lineage_time_text(Simple_date_time()), "");

  Lineage empty;
  // One stream serves both refusals because each throws on the missing ancestor.
  std::ostringstream out;
  EXPECT_EQ(error_of([&] { write_lineage(empty, out); }), "Intern fejl: slægtslinje uden stamfader");
  EXPECT_EQ(error_of([&] { empty.update(Simple_date_time(2024, 1, 1, 0, 0, 0), "u", out); }),
            "Intern fejl: opdatering af slægtslinje uden stamfader");

  // The header takes 13 bytes, so 20 bytes end inside the ancestor's row. The stream only sets a
  // state flag, and write_lineage has to check it for the failure to become an exception.
  test::Full_disk_buffer small(20);
  std::ostream full(&small);
  EXPECT_EQ(error_of([&] { write_lineage(lineage, full); }), "Skrivefejl");
}

TEST(Lineage, ParsingRefusals) {
  const std::string header = "tid;uuid\n";
  struct Row {
    const char* name;
    std::string content;
    std::string error;
  };
  const Row rows[] = {
      {"only the header", header, "Tom slægtslinjefil"},
      {"nothing at all", "", "Tom slægtslinjefil"},
      {"blank line counted", header + "\n;u\n", "Slægtslinje: fejl i linje 3: dt: '', uuid 'u'"},
      {"no uuid", header + "2024-01-01T00:00:00\n",
       "Slægtslinje: fejl i linje 2: dt: '2024-01-01T00:00:00', uuid ''"},
      {"not a date-time", header + "2024-01-01T00:00:00;a\n2024-01-01 00:00:00;b\n",
       "Ugyldigt tidsstempel i slægtslinje linje 3"},
      {"good", header + "2024-01-01T00:00:00;a\n\n2024-01-02T00:00:00;b\n", "(no error)"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    EXPECT_EQ(error_of([&] { parse_text(row.content); }), row.error);
  }
  // The device fails in the middle of the second row. That must be an error and not pass for the
  // end of a shorter, valid file.
  test::Broken_device_buffer broken(header + "2024-01-01T00:00:00;a\n2024");
  std::istream in(&broken);
  EXPECT_THROW(parse_lineage(in), std::runtime_error);
}

TEST(LineageFile, EachSaveAppendsOneRowNamingTheNewState) {
  Temp_folder folder;
  const std::filesystem::path metadata_path = folder / "stamdata.csv";
  const std::filesystem::path lineage_path = folder / "slægtslinje.csv";
  Metadata metadata("Bog", Simple_date_time(2024, 1, 2, 9, 30, 0), Simple_date(2024, 1, 1),
                    Simple_date(2024, 12, 31), "1.0.22", false, false, false, Invoice_number{});
  Lineage lineage(metadata.created(), metadata.uuid1());
  for (int day = 3; day <= 5; ++day) {
    const Simple_date_time when(2024, 1, day, 12, 0, 0);
    // Writing with a time gives the metadata a new uuid2, which the lineage row on the next line
    // takes. Reversing the two lines would record the previous state.
    metadata = write_metadata_file(metadata, metadata_path, when);
    lineage = write_lineage_file(lineage, when, metadata.uuid2(), lineage_path);
    const Lineage stored = read_lineage_file(lineage_path);
    EXPECT_EQ(stored, lineage);
    // The ancestor plus one row for each save since day 3: after day 3 there are 2 entries, after
    // day 5 there are 4.
    EXPECT_EQ(stored.size(), static_cast<std::size_t>(day - 1));
    EXPECT_EQ(stored.last().uuid, Metadata::read(metadata_path).uuid2());
    EXPECT_EQ(stored.ancestor().uuid, metadata.uuid1());
    EXPECT_EQ(lineage_time_text(stored.ancestor().time), "2024-01-02T09:30:00");
  }
}

TEST(LineageFile, FailuresLeaveEverythingAsItWas) {
  Temp_folder folder;
  const std::filesystem::path path = folder / "slægtslinje.csv";
  const Lineage birth(Simple_date_time(2024, 1, 1, 0, 0, 0), "a");
  const Lineage saved = write_lineage_file(birth, Simple_date_time(2024, 1, 2, 0, 0, 0), "b", path);
  const std::string bytes = testing::read_bytes(path);
  // Each round lets the first call of one operation fail, so the save breaks off at a different
  // stage each time. Old bytes and old lineage must survive all of them.
  for (File_operation operation : {File_operation::open, File_operation::write,
                                   File_operation::close, File_operation::rename}) {
    SCOPED_TRACE(operation_name(operation));
    Fault_injecting_file_system faults;
    faults.fail_call(operation, 1);
    Scoped_file_system scope(faults);
    Lineage in_memory = saved;
    const std::string error = error_of([&] {
      // The assignment happens only if the write returns, so a throw leaves in_memory equal to
      // saved.
      in_memory = write_lineage_file(in_memory, Simple_date_time(2024, 1, 3, 0, 0, 0), "c", path);
    });
    // Only the beginning is compared, since the rest of the message depends on which operation
    // failed.
    EXPECT_EQ(error.rfind("Fejl ved skrivning af slægtslinje til filen \"" + path.string() + "\": ", 0),
              0u)
        << error;
    EXPECT_EQ(in_memory, saved);
    EXPECT_EQ(testing::read_bytes(path), bytes);
  }
  EXPECT_EQ(read_lineage_file(path), saved);

  // One changed byte: the sidecar no longer matches.
  std::string changed = bytes;
  // Overwriting one byte keeps the length, so it takes the checksum to notice the change.
  changed[changed.size() - 2] = 'x';
  testing::write_bytes(path, changed);
  EXPECT_EQ(error_of([&] { read_lineage_file(path); }),
            "Fejl ved læsning af slægtslinjefil \"" + path.string() +
                "\": Konsistenscheck fejlede for filen \"" + path.string() + "\"");
  // The folder "mangler" does not exist, and the write reports that instead of creating it.
  const std::filesystem::path nowhere = folder / "mangler" / "slægtslinje.csv";
  EXPECT_EQ(error_of([&] { write_lineage_file(saved, Simple_date_time(2024, 1, 3, 0, 0, 0), "c", nowhere); }),
            "Fejl ved skrivning af slægtslinje til filen \"" + nowhere.string() +
                "\": filen kunne ikke oprettes");
}

TEST(LineageDeathTest, Preconditions) {
  EXPECT_DEATH(Lineage(Simple_date_time(), "a"), "birth.is_valid\\(\\)");
  EXPECT_DEATH(Lineage(Simple_date_time(2024, 1, 1, 0, 0, 0), ""), "!birth_uuid.empty\\(\\)");
  // A valid lineage, so that only the arguments of update can trigger the two checks below.
  Lineage lineage(Simple_date_time(2024, 1, 1, 0, 0, 0), "a");
  std::ostringstream out;
  EXPECT_DEATH(lineage.update(Simple_date_time(), "b", out), "update_time.is_valid\\(\\)");
  EXPECT_DEATH(lineage.update(Simple_date_time(2024, 1, 1, 0, 0, 0), "", out),
               "!current_uuid.empty\\(\\)");
}

}  // namespace
}  // namespace sarnik
