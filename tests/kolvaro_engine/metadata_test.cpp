// stamdata.csv: the book's identities, times and file version.
#include <gtest/gtest.h>

#include <sstream>

#include "foundation/checksummed_file.hpp"
#include "foundation/fault_injection.hpp"
#include "foundation/logging_control.hpp"
#include "kolvaro_engine/metadata.hpp"
#include "support/temp_folder.hpp"

namespace sarnik {
namespace {

using testing::Temp_folder;

// Exercises the book's metadata, a map from text keys to text values with typed accessors on top.
// Most tests work on in-memory streams; the file tests add the checksum sidecar, injected file
// failures and the protection flags of a stored book. Saving with a valid time stamps the update
// and gives a new uuid2, while saving without one leaves both alone, and uuid1 stays fixed for the
// life of the book. Entries missing from old books are worked out from others when asked for.
Metadata new_book() {
  return Metadata("Min bog", Simple_date_time(2024, 1, 2, 9, 30, 0), Simple_date(2024, 1, 1),
                  Simple_date(2024, 12, 31), "1.0.22", false, true, true,
                  Invoice_number{std::string("F117")});
}

// Reads from a string, so no sidecar is checked.
Metadata from_text(const std::string& content) {
  std::istringstream in(content);
  return metadata_from_stream(in);
}

// Takes a non-const reference because save may change the metadata. The default time is invalid,
// which means saving without a stamp.
std::string saved_text(Metadata& metadata, const Simple_date_time& update = {}) {
  std::ostringstream out;
  metadata.save(out, update);
  return out.str();
}

std::string error_of(const std::function<void()>& f) {
  try {
    f();
  } catch (const std::exception& e) {
    return e.what();
  }
  return "(no error)";
}

TEST(Metadata, NewBook) {
  const Metadata m = new_book();
  // The constructor's three flags false, true, true come back as Afsluttet, Skrivebeskyttet and
  // Debitorregnskab i brug. Both times start as the birth time.
  const std::map<std::string, std::string> expected_values{
      {"Regnskabsnavn", "Min bog"},
      {"Startdato", "2024-01-01"},
      {"Slutdato", "2024-12-31"},
      {"Filversion", "4"},
      {"Kolvaro-version", "1.0.22"},
      {"Afsluttet", "nej"},
      {"Skrivebeskyttet", "ja"},
      {"Debitorregnskab i brug", "ja"},
      {"Næste fakturanummer", "F117"},
      {"Oprettet", "2024-01-02T09:30:00"},
      {"Senest opdateret", "2024-01-02T09:30:00"},
  };
  // The two extra entries are uuid1 and uuid2. Their values differ from book to book, so only the
  // length of 36 and their equality are checked below.
  EXPECT_EQ(m.metadata_map.size(), expected_values.size() + 2);
  for (const auto& [key, value] : expected_values) EXPECT_EQ(m.value(key), value) << key;
  EXPECT_EQ(m.value("uuid1").size(), 36u);
  EXPECT_EQ(m.value("uuid2"), m.value("uuid1"));
  EXPECT_EQ(m.file_version(), 4);
  EXPECT_EQ(m.created().to_string(), "2024-01-02T09:30:00");
  EXPECT_NE(new_book().uuid1(), m.uuid1()) << "every book gets its own identity";
}

TEST(Metadata, SavingStampsTheUpdateAndANewState) {
  Metadata m = new_book();
  const Metadata before = m;
  saved_text(m);
  EXPECT_EQ(m, before) << "no update time: nothing changes";

  saved_text(m, Simple_date_time(2024, 3, 1, 8, 5, 0));
  const std::string first_uuid2 = m.uuid2();
  EXPECT_NE(first_uuid2, before.uuid2());
  EXPECT_EQ(m.value("Senest opdateret"), "2024-03-01T08:05:00");
  // The two stamped entries are put back to their old values in a copy; if it then equals the
  // state before the save, the save touched nothing else.
  Metadata without_changes = m;
  without_changes.metadata_map["Senest opdateret"] = before.value("Senest opdateret");
  without_changes.metadata_map["uuid2"] = before.value("uuid2");
  EXPECT_EQ(without_changes, before) << "nothing else changed";

  saved_text(m, Simple_date_time(2024, 3, 2, 8, 5, 0));
  EXPECT_NE(m.uuid2(), first_uuid2);
  EXPECT_EQ(m.uuid1(), before.uuid1());
}

TEST(Metadata, OldBooksGetTheirMissingIdentitiesAtTheFirstSave) {
  // This book has neither Oprettet nor a uuid. The creation time falls back on Senest opdateret,
  // uuid1 is derived from the name, and uuid2 falls back on uuid1.
  Metadata m = from_text("Regnskabsnavn;abc\nSenest opdateret;2023-06-01T10:00:00\nx;1;extra\n");
  EXPECT_EQ(m.uuid1(), "900150983cd24fb0d6963f7d28e17f72");
  EXPECT_EQ(m.uuid2(), m.uuid1());
  EXPECT_EQ(m.created().to_string(), "2023-06-01T10:00:00");
  const std::string text = saved_text(m);
  // The save fills in Oprettet and uuid1 but writes no uuid2, as no new state was stamped. Keys
  // come out in sorted order, and the third field of the "x" row is dropped.
  EXPECT_EQ(text,
            "\"Oprettet\";\"2023-06-01T10:00:00\"\n"
            "\"Regnskabsnavn\";\"abc\"\n"
            "\"Senest opdateret\";\"2023-06-01T10:00:00\"\n"
            "\"uuid1\";\"900150983cd24fb0d6963f7d28e17f72\"\n"
            "\"x\";\"1\"\n");
  // Renaming later does not change the identity.
  m.set("Regnskabsnavn", "def");
  // The save stored uuid1 in the map, so it is no longer worked out from the name.
  EXPECT_EQ(m.uuid1(), "900150983cd24fb0d6963f7d28e17f72");
}

TEST(Metadata, ReadingRefusals) {
  struct Row {
    const char* name;
    std::string content;
    std::string error;
  };
  // An empty value counts as missing, for the name as for the times. One of the two times is
  // enough.
  const Row rows[] = {
      {"no name", "Oprettet;2024-01-01T00:00:00\n", "metadata: intet regnskabsnavn"},
      {"empty name", "Regnskabsnavn;\nOprettet;2024-01-01T00:00:00\n",
       "metadata: intet regnskabsnavn"},
      {"no times", "Regnskabsnavn;a\nOprettet;\n", "metadata: intet anvendeligt tidsstempel"},
      {"creation time only", "Regnskabsnavn;a\nOprettet;2024-01-01T00:00:00\n", "(no error)"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    EXPECT_EQ(error_of([&] { from_text(row.content); }), row.error);
  }
}

TEST(Metadata, TimesFromText) {
  struct Row {
    const char* text;
    const char* time;
    const char* error;
  };
  // A trailing "Z" marks UTC, which is converted to local time; the expected values are Danish
  // time, one hour ahead in winter (12 to 13) and two in summer (12 to 14). The 1969 time with "Z"
  // lies before the 1970 epoch and is refused, while the same text without "Z" needs no conversion
  // and is accepted.
  const Row rows[] = {
      {"2024-03-01T12:00:00", "2024-03-01T12:00:00", ""},
      {"2024-03-01T12:00:00Z", "2024-03-01T13:00:00", ""},
      {"2024-07-01T12:00:00Z", "2024-07-01T14:00:00", ""},
      {"", "", "intet tidsstempel"},
      {"2024-13-01T12:00:00", "", "'2024-13-01T12:00:00' ikke valid tid"},
      {"2024-13-01T12:00:00Z", "", "'2024-13-01T12:00:00Z' ikke valid tid"},
      {"Z", "", "'Z' ikke valid tid"},
      {"1969-12-31T23:00:00Z", "", "'1969-12-31T23:00:00Z' kunne ikke konverteres til lokal tid"},
      {"1969-12-31T23:00:00", "1969-12-31T23:00:00", ""},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.text);
    if (*row.error) {
      EXPECT_EQ(error_of([&] { metadata_time_from_text(row.text); }), row.error);
    } else {
      EXPECT_EQ(metadata_time_from_text(row.text).to_string(), row.time);
    }
  }
  // Reading only asks that a time text is present. Whether it is a real time is found out when it
  // is used, so this book loads and each accessor then fails under its own key. 30 February has
  // the right shape but is no date.
  Metadata m = from_text("Regnskabsnavn;a\nOprettet;igår\nSenest opdateret;2024-02-30T00:00:00\n");
  EXPECT_EQ(error_of([&] { m.created(); }), "Metadata 'Oprettet': 'igår' ikke valid tid");
  EXPECT_EQ(error_of([&] { m.last_update(); }),
            "metadata: 'Senest opdateret': '2024-02-30T00:00:00' ikke valid tid");
  Metadata nameless;
  EXPECT_EQ(error_of([&] { nameless.uuid1(); }), "metadata: Regnskabsnavn mangler");
}

TEST(Metadata, FileVersion) {
  struct Row {
    const char* line;
    int version;
  };
  // Whatever gives no usable number falls back to version 1: a missing line, an empty value,
  // letters, or 99999999999, which is too large for a 32-bit int. Leading digits are enough, so
  // "5abc" is 5.
  const Row rows[] = {{"", 1}, {"Filversion;\n", 1}, {"Filversion;x\n", 1}, {"Filversion;4\n", 4},
                      {"Filversion;5abc\n", 5}, {"Filversion;+3\n", 3}, {"Filversion;99999999999\n", 1}};
  for (const Row& row : rows) {
    SCOPED_TRACE(row.line);
    EXPECT_EQ(from_text(std::string("Regnskabsnavn;a\nOprettet;2024-01-01T00:00:00\n") + row.line)
                  .file_version(),
              row.version);
  }
}

TEST(MetadataFile, WriteAndReadBack) {
  Temp_folder folder;
  const std::filesystem::path path = metadata_file_path(folder.path());
  Metadata m = new_book();
  // The value holds both the field separator and quotes, so it survives only if writing escapes
  // them and reading undoes it.
  m.set("ukendt nøgle", "værdi; med \"citat\"");
  const Metadata saved = write_metadata_file(m, path, Simple_date_time(2024, 5, 1, 12, 0, 0));
  // The write stamps a copy and returns it; m keeps its old uuid2. Callers must go on with the
  // returned value, or their copy differs from the file.
  EXPECT_NE(saved.uuid2(), m.uuid2());
  EXPECT_TRUE(std::filesystem::exists(fingerprint_path(path)));
  const Metadata back = Metadata::read(path);
  EXPECT_EQ(back, saved);
  EXPECT_EQ(read_metadata_file(path), saved);
  // Written again unchanged, the file is the same bytes.
  const std::string bytes = testing::read_bytes(path);
  // Without an update time neither the time nor uuid2 is renewed, which is why the bytes can be
  // the same.
  write_metadata_file(back, path);
  EXPECT_EQ(testing::read_bytes(path), bytes);
  EXPECT_EQ(get_metadata_value(back, "ukendt nøgle"), "værdi; med \"citat\"");
  // A book without a recorded backup gives an empty text, not an error.
  EXPECT_EQ(get_last_backup_timestamp(back), "");
}

TEST(MetadataFile, ReadFailures) {
  Temp_folder folder;
  const std::filesystem::path path = folder / "stamdata.csv";
  EXPECT_EQ(error_of([&] { read_metadata_file(path); }),
            "Kunne ikke åbne filen med stamdata for regnskabet:\nFilen \"" + path.string() + "\" findes ikke");
  testing::write_bytes(path, "Regnskabsnavn;a\nOprettet;2024-01-01T00:00:00\n");
  // Metadata::read insists on a matching sidecar. The bytes above were written without one, so
  // valid content is refused.
  EXPECT_EQ(error_of([&] { Metadata::read(path); }),
            "Fejl ved læsning af metadata fil \"" + path.string() +
                "\": Konsistenscheck fejlede for filen \"" + path.string() + "\"")
      << "a missing sidecar is a failure";
  // read_metadata_file accepts the same file without a sidecar. Writing the result back creates
  // one, so the change of a byte below is tested against a checksum that did match.
  write_metadata_file(read_metadata_file(path), path);
  std::string bytes = testing::read_bytes(path);
  bytes[bytes.size() - 3] = 'X';
  testing::write_bytes(path, bytes);
  EXPECT_EQ(error_of([&] { Metadata::read(path); }),
            "Fejl ved læsning af metadata fil \"" + path.string() +
                "\": Konsistenscheck fejlede for filen \"" + path.string() + "\"");
}

// The protection of a stored book is read from its stamdata.csv alone: a
// broken sidecar does not lift it, and a file that cannot be read protects
// nothing.
TEST(MetadataFile, StoredBookProtection) {
  // The "unreadable" case says the book is closed but lacks a name, so reading it is refused and
  // neither flag is reported. An absent flag counts as "nej".
  const struct {
    const char* name;
    const char* content;  // null: no file
    bool read_only;
    bool closed;
  } cases[] = {
      {"neither", "Regnskabsnavn;a\nOprettet;2024-01-01T00:00:00\nSkrivebeskyttet;nej\nAfsluttet;nej\n", false, false},
      {"read-only", "Regnskabsnavn;a\nOprettet;2024-01-01T00:00:00\nSkrivebeskyttet;ja\n", true, false},
      {"closed", "Regnskabsnavn;a\nOprettet;2024-01-01T00:00:00\nAfsluttet;ja\n", false, true},
      {"both", "Regnskabsnavn;a\nOprettet;2024-01-01T00:00:00\nSkrivebeskyttet;ja\nAfsluttet;ja\n", true, true},
      {"unreadable", "Afsluttet;ja\n", false, false},
      {"no file", nullptr, false, false},
  };
  for (const auto& c : cases) {
    Temp_folder folder;
    // Only stamdata.csv is written, never its sidecar, so these cases also show that the flags are
    // read without it.
    if (c.content != nullptr) testing::write_bytes(metadata_file_path(folder.path()), c.content);
    const Stored_book_protection protection = stored_book_protection(folder.path());
    EXPECT_EQ(protection.read_only, c.read_only) << c.name;
    EXPECT_EQ(protection.closed, c.closed) << c.name;
    EXPECT_EQ(stored_book_is_read_only(folder.path()), c.read_only) << c.name;
  }
}

TEST(MetadataFile, AFailedWriteLeavesTheOldFile) {
  Temp_folder folder;
  const std::filesystem::path path = folder / "stamdata.csv";
  const Metadata first = write_metadata_file(new_book(), path);
  const std::string bytes = testing::read_bytes(path);
  // Each round breaks the save at another stage by failing the first call of one operation.
  for (File_operation operation : {File_operation::open, File_operation::write,
                                   File_operation::sync, File_operation::rename}) {
    SCOPED_TRACE(operation_name(operation));
    Fault_injecting_file_system faults;
    faults.fail_call(operation, 1);
    Scoped_file_system scope(faults);
    const std::string error = error_of(
        [&] { write_metadata_file(first, path, Simple_date_time(2024, 6, 1, 0, 0, 0)); });
    EXPECT_EQ(error.rfind("Fejl ved skrivning af metadata til filen \"" + path.string() + "\": ", 0),
              0u)
        << error;
    EXPECT_EQ(testing::read_bytes(path), bytes);
    // Beyond the bytes, this read requires the sidecar to match, so a failed save must not have
    // replaced the sidecar alone either.
    EXPECT_EQ(Metadata::read(path), first);
  }
  const std::filesystem::path nowhere = folder / "mangler" / "stamdata.csv";
  EXPECT_EQ(error_of([&] { write_metadata_file(first, nowhere); }),
            "Fejl ved skrivning af metadata til filen \"" + nowhere.string() +
                "\": metadata: filen '" + nowhere.string() + "' kunne ikke oprettes:\nFilen eller mappen findes ikke");
}

TEST(Metadata, DumpAndLogWriteTheWholeMap) {
  Temp_folder folder;
  const std::filesystem::path log_path = folder / "test.log";
  Metadata m = from_text("Regnskabsnavn;Bog\nOprettet;2024-01-01T00:00:00\n");
  logging::control().set_level(logging::severity_level::warning);
  logging::control().open_log_file(log_path);
  // dump writes at the level it is given, here warning, so its lines pass the level set above.
  m.dump(logging::severity_level::warning);
  m.log();  // debug is off: nothing
  logging::control().close_log_file();
  // The logging control is shared, so the level is put back to info before later tests run.
  logging::control().set_level(logging::severity_level::info);
  std::istringstream log(testing::read_bytes(log_path));
  std::vector<std::string> texts;
  for (std::string line; std::getline(log, line);) {
    if (line.find("[warning]") == std::string::npos) continue;
    const std::size_t start = line.find("] ") + 2;
    // Keeps the text after the first "] " and drops the last three characters of the line, so a
    // changed log line format means changing these offsets.
    texts.push_back(line.substr(start, line.size() - start - 3));
  }
  // One line per entry in key order between a heading with the size and an end line. The size is
  // 2, so reading did not add the missing identities to the map.
  EXPECT_EQ(texts, (std::vector<std::string>{"book metadata, size 2",
                                             "metadata key \"Oprettet\" value \"2024-01-01T00:00:00\"",
                                             "metadata key \"Regnskabsnavn\" value \"Bog\"",
                                             "end metadata"}));
}

TEST(MetadataDeathTest, Preconditions) {
  EXPECT_DEATH(Metadata("", Simple_date_time(2024, 1, 1, 0, 0, 0), Simple_date(2024, 1, 1),
                        Simple_date(2024, 12, 31), "v", false, false, false, Invoice_number{}),
               "!book_name.empty\\(\\)");
  EXPECT_DEATH(Metadata("a", Simple_date_time(), Simple_date(2024, 1, 1),
                        Simple_date(2024, 12, 31), "v", false, false, false, Invoice_number{}),
               "birth.is_valid\\(\\)");
  // A Metadata without a name can be built; it is save that refuses it, by ending the process,
  // while asking for uuid1 throws an exception.
  Metadata nameless;
  std::ostringstream out;
  EXPECT_DEATH(nameless.save(out), "!book_name.empty\\(\\)");
}

}  // namespace
}  // namespace sarnik
