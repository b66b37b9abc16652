// The user's data folder: the start-up check of the index, the index
// operations and their files byte for byte, safe replacement of the index,
// and the user settings.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <functional>
#include <optional>
#include <map>
#include <memory>

#include "foundation/checksummed_file.hpp"
#include "foundation/fault_injection.hpp"
#include "foundation/file_system.hpp"
#include "foundation/sentinel.hpp"
#include "kolvaro_engine/book_owner.hpp"
#include "kolvaro_engine/helper_process.hpp"
#include "kolvaro_engine/metadata.hpp"
#include "kolvaro_engine/user_files.hpp"
#include "kolvaro_engine/user_settings.hpp"
#include "support/captured_log.hpp"
#include "support/pipe_watch.hpp"
#include "support/temp_folder.hpp"

namespace sarnik {
namespace {

using testing::read_bytes;
using testing::Temp_folder;
using testing::write_bytes;

const std::string about = "Kolvaro version 1.0.22, Linux 64bit\nRettigheder forbeholdes\n";
const std::string signature = "\"Kolvaro\";\"1\";\"Kolvaro version 1.0.22, Linux 64bitRettigheder forbeholdes\"\n";

Kolvaro_user_files open_folder(const Temp_folder& folder) { return Kolvaro_user_files(folder.path(), about, "v"); }

std::string error_of(const std::function<void()>& action) {
  try {
    action();
  } catch (const std::exception& e) {
    return e.what();
  }
  return "(no error)";
}

// Every name in the folder with its bytes (folders as "<folder>").
std::map<std::string, std::string> snapshot(const Temp_folder& folder) {
  std::map<std::string, std::string> result;
  for (const auto& name : folder.names())
    result[name] = std::filesystem::is_directory(folder / name) ? "<folder>" : read_bytes(folder / name);
  return result;
}

void write_checksummed(const std::filesystem::path& path, const std::string& content) {
  fingerprint_protected_ofile out(path);
  out << content;
  out.close();
}

// A row of indstillinger.csv as every version of the program writes it: key
// and value in quotes, the value's quotes doubled.
std::string settings_row(const std::string& key, const std::string& value) {
  std::string doubled;
  for (const char c : value) doubled += c == '"' ? std::string("\"\"") : std::string(1, c);
  return "\"" + key + "\";\"" + doubled + "\"\n";
}

// A path of `length` bytes below `base`, of names of 200 `letter`s and a
// shorter last one: a folder as deep as the system lets one be named.
std::filesystem::path path_of_length(const std::filesystem::path& base, std::size_t length, char letter) {
  std::filesystem::path deep = base;
  while (deep.string().size() < length - 201) deep /= std::string(200, letter);
  deep /= std::string(length - deep.string().size() - 1, letter);
  return deep;
}

TEST(UserFiles, FirstStartWritesSignatureOnly) {
  Temp_folder folder;
  Kolvaro_user_files files = open_folder(folder);
  EXPECT_EQ(folder.names(), (std::set<std::string>{"index.csv", "index.csv.checksum"}));
  EXPECT_EQ(read_bytes(folder / "index.csv"), signature);
  EXPECT_TRUE(validate_fingerprint(folder / "index.csv", false));
  EXPECT_TRUE(files.read_index_locked().empty());
  EXPECT_TRUE(files.take_index_messages().empty()) << "nothing to tell";
  EXPECT_EQ(files.get_zoom(), 1.0);
  EXPECT_EQ(files.get_folder_setting("backup"), std::filesystem::path());
  EXPECT_EQ(files.get_index_file(), folder / "index.csv");
  EXPECT_EQ(files.get_index_checksum_file(), folder / "index.csv.checksum");
  EXPECT_EQ(files.get_settings_file(), folder / "indstillinger.csv");
  EXPECT_EQ(files.get_upload_folder(), folder / "up");
  EXPECT_EQ(files.get_remote_copy_control_file(), folder / "fjernkopikontrol.csv");
  EXPECT_EQ(files.get_remote_copy_control_checksum_file(), folder / "fjernkopikontrol.csv.checksum");

  // A second start reads the index it made and changes nothing.
  const auto before = snapshot(folder);
  open_folder(folder);
  EXPECT_EQ(snapshot(folder), before);
}

// At start-up the temporaries that killed writers left of the index and of
// the settings go, each under its own lock; what other writers of the folder
// (the uploader) and the user put there stays, and so does everything while
// another running instance holds the lock.
TEST(UserFiles, StartRemovesLeftoverTemporariesUnderTheirLocks) {
  Temp_folder folder;
  open_folder(folder).set_zoom(1.5);  // index and settings exist
  const std::set<std::string> own_files = folder.names();
  const std::set<std::string> of_index = {".index.csv.4242-1.tmp", ".index.csv.checksum.4242-2.tmp",
                                          ".index.csv.4242-3.old"};
  const std::set<std::string> of_settings = {".indstillinger.csv.77-1.tmp", ".indstillinger.csv.checksum.77-2.old"};
  const std::set<std::string> others = {".fjernkopikontrol.csv.5-1.tmp", ".notes.tmp", "index.csv.1-1.tmp"};
  for (const auto* names : {&of_index, &of_settings, &others})
    for (const std::string& name : *names) write_bytes(folder / name, "x");
  auto all = [&](std::initializer_list<const std::set<std::string>*> parts) {
    std::set<std::string> result = own_files;
    for (const auto* part : parts) result.insert(part->begin(), part->end());
    return result;
  };
  auto names = [&] {  // the other instance's lock file left out
    std::set<std::string> result = folder.names();
    std::erase_if(result, [](const std::string& name) { return name.starts_with("~"); });
    return result;
  };
  auto holding_lock_of = [&](const std::string& file) {
    return std::make_unique<testing::Helper_process>([&folder, file]() -> testing::Helper_process::Holding {
      return std::shared_ptr<Sentinel>(Sentinel::lock(folder / file, 1));
    });
  };
  {
    const auto other = holding_lock_of("index.csv");
    ASSERT_TRUE(other->took());
    EXPECT_THROW(open_folder(folder), Sentinel::lock_failed);
    EXPECT_EQ(names(), all({&of_index, &of_settings, &others}));
  }
  {
    const auto other = holding_lock_of("indstillinger.csv");
    ASSERT_TRUE(other->took());
    EXPECT_THROW(open_folder(folder), Sentinel::lock_failed);
    EXPECT_EQ(names(), all({&of_settings, &others}));
  }
  const auto log = testing::captured_log(logging::severity_level::info, [&] { open_folder(folder); });
  EXPECT_EQ(names(), all({&others}));
  EXPECT_EQ(log, (std::vector<testing::Log_line>{
                     {"info---", "Removed 2 leftover temporary files in \"" + folder.path().string() + "\""}}));
  EXPECT_EQ(open_folder(folder).get_zoom(), 1.5);
}

TEST(UserFiles, StartRefusesAnIndexItCannotUse) {
  struct Case {
    const char* name;
    std::string index;
    bool sidecar;  // a valid sidecar beside it
    std::string error;
  };
  const Case cases[] = {
      {"newer version", "\"Kolvaro\";\"2\";\"Kolvaro version 2.0.0\"\n\"1\";\"A\"\n", true,
       "Datafilerne til Kolvaro er oprettet af en nyere version (Kolvaro version 2.0.0) af Kolvaro.\n"
       "Filerne kan ikke læses af indeværende version - benyt venligst den nye version af Kolvaro"},
      {"zero bytes", "", false, "Uventet indhold af indexfil - filen er beskadiget"},
      {"changed behind its sidecar", "", true, "Konsistenscheck fejlede for filen"},
  };
  for (const Case& c : cases) {
    Temp_folder folder;
    if (std::string(c.name) == "changed behind its sidecar") {
      write_checksummed(folder / "index.csv", signature);
      write_bytes(folder / "index.csv", signature + "\"1\";\"A\"\n");
    } else if (c.sidecar) {
      write_checksummed(folder / "index.csv", c.index);
    } else {
      write_bytes(folder / "index.csv", c.index);
    }
    const auto before = snapshot(folder);
    const std::string error = error_of([&] { open_folder(folder); });
    EXPECT_NE(error.find(c.error), std::string::npos) << c.name << ": " << error;
    EXPECT_EQ(snapshot(folder), before) << c.name << ": nothing is written";
  }
}

// A named pipe standing as the index or its sidecar refuses the start at
// once, as a damaged index does, and writes nothing; as the settings file it
// counts as settings that do not read. Nothing waits for a writer that never
// comes (after a few seconds the watch gives one, and tells).
TEST(UserFiles, PipesInPlaceOfTheIndexOrSettingsAreNeverWaitedOn) {
  // The regular files with their bytes: a pipe is not read here either.
  auto regular_files = [](const Temp_folder& folder) {
    std::map<std::string, std::string> result;
    for (const auto& name : folder.names())
      if (std::filesystem::is_regular_file(folder / name)) result[name] = read_bytes(folder / name);
    return result;
  };
  struct Case {
    const char* pipe;
    bool index_sidecar;  // a good sidecar beside the index (when the index is no pipe, always)
    std::string error;   // of the start; empty: it starts, on the default settings
  } cases[] = {
      {"index.csv", true, "Konsistenscheck fejlede for filen"},
      {"index.csv", false, "Konsistenscheck fejlede for filen"},
      {"index.csv.checksum", true, "Konsistenscheck fejlede for filen"},
      {"indstillinger.csv", true, ""},
      {"indstillinger.csv.checksum", true, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.pipe) + (c.index_sidecar ? "" : " without a sidecar"));
    Temp_folder folder;
    write_checksummed(folder / "index.csv", signature);
    write_checksummed(folder / "indstillinger.csv", "\"zoom\";\"1,2\"\n");
    if (!c.index_sidecar) std::filesystem::remove(folder / "index.csv.checksum");
    std::filesystem::remove(folder / c.pipe);
    testing::Pipe_watch pipes({folder / c.pipe});
    const auto before = regular_files(folder);
    double zoom = 0;
    const std::string error = error_of([&] { zoom = open_folder(folder).get_zoom(); });
    pipes.stop();
    EXPECT_FALSE(pipes.released()) << "waited on the pipe";
    if (c.error.empty()) {
      EXPECT_EQ(error, "(no error)");
      EXPECT_EQ(zoom, 1.0);
    } else {
      EXPECT_NE(error.find(c.error), std::string::npos) << error;
    }
    EXPECT_EQ(regular_files(folder), before) << "nothing is written";
    EXPECT_EQ(std::filesystem::status(folder / c.pipe).type(), std::filesystem::file_type::fifo);
  }
}

// Settings that do not read leave the program on its defaults, and the user
// is told why, once: else a backup folder chosen there would be unknown, and
// every exit would back up nothing without a word. A file that is not there
// is no fault and tells nothing.
// A settings file that does not read is told at start; a row that does not
// read is told by its line and setting, costs no other setting and stays in
// the file until its setting is chosen anew. Only when the automatic
// backup's folder is lost does the text say the backup is off.
TEST(UserFiles, SettingsThatDoNotReadAreTold) {
  namespace fs = std::filesystem;
  // A folder named in Latin-1, which earlier versions stored as it stood.
  const auto latin_1_folder = [](const Temp_folder& folder) {
    fs::create_directory(folder /
                         "K\xF8"
                         "benhavn");
    fs::create_directory(folder / "kopier");
    return (folder /
            "K\xF8"
            "benhavn")
        .string();
  };
  struct Row {
    const char* name;
    std::function<void(const Temp_folder&)> make;
    std::errc look;      // the look at indstillinger.csv fails so
    const char* reason;  // in the message; nullptr: no message
    // Set: only the row of this key did not read; the others hold the
    // folder "kopier" and the text size 1,2.
    const char* unread_key = nullptr;
    bool backup_off = true;  // the text says the automatic backup is off
  } rows[] = {
      {"no settings file", [](const Temp_folder&) {}, {}, nullptr},
      {"changed behind its sidecar",
       [](const Temp_folder& folder) {
         write_checksummed(folder / "indstillinger.csv", "\"autokopi\";\"/mnt/stik\"\n");
         write_bytes(folder / "indstillinger.csv", "\"autokopi\";\"/mnt/andet\"\n");
       },
       {},
       "Konsistenscheck fejlede"},
      {"a look that fails",
       [](const Temp_folder& folder) {
         write_checksummed(folder / "indstillinger.csv", "\"autokopi\";\"/mnt/stik\"\n");
       },
       std::errc::io_error, "Fejl under læsning eller skrivning på drevet"},
      {"the automatic backup's folder named in Latin-1 by an earlier version",
       [&](const Temp_folder& folder) {
         write_checksummed(folder / "indstillinger.csv", settings_row("autokopi", latin_1_folder(folder)) +
                                                             settings_row("backup", (folder / "kopier").string()) +
                                                             settings_row("zoom", "1,2"));
       },
       {},
       "\nLinje 1, \"autokopi\" (mappen til automatisk sikkerhedskopiering): Filen er ikke i utf8-format!\n",
       "autokopi"},
      {"another folder named in Latin-1 by an earlier version",
       [&](const Temp_folder& folder) {
         write_checksummed(folder / "indstillinger.csv", settings_row("autokopi", (folder / "kopier").string()) +
                                                             settings_row("backup", (folder / "kopier").string()) +
                                                             settings_row("læs_bilag", latin_1_folder(folder)) +
                                                             settings_row("zoom", "1,2"));
       },
       {},
       "\nLinje 3, \"læs_bilag\" (mappen, som bilagsfiler tilføjes fra): Filen er ikke i utf8-format!\n",
       "læs_bilag",
       false},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    Temp_folder folder;
    write_checksummed(folder / "index.csv", signature);
    row.make(folder);
    Fault_injecting_file_system layer;
    layer.count_only_below(folder / "indstillinger.csv");
    if (row.look != std::errc{}) layer.fail_call(File_operation::status, 1, row.look);
    std::optional<Kolvaro_user_files> files;
    {
      Scoped_file_system in_force(layer);
      files.emplace(open_folder(folder));
    }
    EXPECT_EQ(files->get_folder_setting("autokopi").empty(), row.backup_off);
    const std::vector<std::string> messages = files->take_index_messages();
    if (row.reason == nullptr) {
      EXPECT_TRUE(messages.empty());
      continue;
    }
    ASSERT_EQ(messages.size(), 1u);
    const std::string file_text = "indstillinger i filen \"" + (folder / "indstillinger.csv").string() + "\"";
    EXPECT_THAT(messages[0], ::testing::StartsWith(row.unread_key == nullptr
                                                       ? "Kolvaros " + file_text + " kunne ikke læses:\n"
                                                       : "Nogle af Kolvaros " + file_text + " kunne ikke læses:\n"));
    EXPECT_THAT(messages[0], ::testing::HasSubstr(row.reason));
    EXPECT_EQ(messages[0].find("Den automatiske sikkerhedskopiering er slået fra, til en mappe vælges under "
                               "Indstillinger > Opsætning af automatisk sikkerhedskopiering.") != std::string::npos,
              row.backup_off);
    EXPECT_TRUE(files->take_index_messages().empty()) << "told once";
    if (row.unread_key == nullptr) continue;

    // The others read; the row stays in the file through a save, and is
    // told again, until its setting is chosen anew.
    EXPECT_EQ(files->get_zoom(), 1.2);
    EXPECT_EQ(files->get_folder_setting("backup"), folder / "kopier");
    const std::string unread_row = settings_row(row.unread_key, latin_1_folder(folder));
    files->set_zoom(1.4);
    // Every close stores the folder it read, none here, as it stands.
    files->set_folder_setting(row.unread_key, files->get_folder_setting(row.unread_key));
    EXPECT_THAT(read_bytes(folder / "indstillinger.csv"), ::testing::HasSubstr(unread_row));
    {
      Kolvaro_user_files again = open_folder(folder);
      EXPECT_EQ(again.get_zoom(), 1.4);
      const std::vector<std::string> told = again.take_index_messages();
      ASSERT_EQ(told.size(), 1u);
      EXPECT_THAT(told[0], ::testing::HasSubstr(", \"" + std::string(row.unread_key) + "\" ("));
    }
    files->set_folder_setting(row.unread_key, folder / "kopier");
    EXPECT_THAT(read_bytes(folder / "indstillinger.csv"), ::testing::Not(::testing::HasSubstr(unread_row)));
    Kolvaro_user_files chosen_anew = open_folder(folder);
    EXPECT_TRUE(chosen_anew.take_index_messages().empty());
    EXPECT_EQ(chosen_anew.get_folder_setting(row.unread_key), folder / "kopier");
  }
}

// One bad row keeps no one out of the other books: the start-up leaves each
// kind of bad row out, logs it, keeps the file as it is, and has the rows for
// the main window to show once.
TEST(UserFiles, StartSkipsBadIndexRows) {
  Temp_folder folder;
  const std::string index = signature +
                            "\"1\";\"A\"\n"
                            "\"1\";\"B\"\n"   // number used twice
                            "\"2\";\"\"\n"    // no name
                            "\"3\";\"A\"\n"   // name used twice
                            "\"0\";\"Z\"\n"   // number below 1
                            "\"x\";\"Y\"\n"   // no number
                            "\"4\";\"C\"\n";
  write_checksummed(folder / "index.csv", index);
  const auto before = snapshot(folder);
  std::optional<Kolvaro_user_files> files;
  const auto log = testing::captured_log(logging::severity_level::error, [&] { files.emplace(open_folder(folder)); });
  EXPECT_EQ(snapshot(folder), before);
  EXPECT_EQ(files->read_index_locked(), (std::vector<Book_index_entry>{{1, "A"}, {4, "C"}}));
  EXPECT_EQ(files->get_book_names(), (std::vector<std::string>{"A", "C"}));
  const std::string lead = "Regnskabsoversigten indeholder en ugyldig linje, som er sprunget over: ";
  EXPECT_EQ(files->take_index_messages(),
            (std::vector<std::string>{lead + "\"1\";\"B\"", lead + "\"2\";", lead + "\"3\";\"A\"",
                                      lead + "\"0\";\"Z\"", lead + "\"x\";\"Y\""}));
  EXPECT_TRUE(files->take_index_messages().empty()) << "shown once";
  // Each skipped row is logged at error severity with its line.
  ASSERT_EQ(log.size(), 5u);
  for (const testing::Log_line& line : log) EXPECT_EQ(line.severity, "error--") << line.text;
  EXPECT_EQ(log[0].text, "index file \"" + (folder / "index.csv").string() +
                             "\", line 3 skipped (mappenummeret 1 er brugt mere end én gang): \"1\";\"B\"");
  // Later readings leave the rows out too, but do not tell the user again.
  EXPECT_EQ(files->read_index_locked().size(), 2u);
  EXPECT_TRUE(files->take_index_messages().empty());
  // The other books can be used: a new one takes a free folder number.
  files->create_book_folder("Ny").mark_existing();
  EXPECT_EQ(files->read_index_locked(), (std::vector<Book_index_entry>{{1, "A"}, {2, "Ny"}, {4, "C"}}));
}

// A data folder whose index.csv is gone while numbered book folders stand:
// the start lists again every folder whose master data read, under its own
// number and the name they give, leaves every other folder as it is, and
// tells the user once, naming both. No empty list is written over books.
TEST(UserFiles, AMissingIndexIsRebuiltFromTheBookFolders) {
  Temp_folder folder;
  {
    Kolvaro_user_files files = open_folder(folder);
    for (const char* name : {"Ørnen", "Bager", "Tredje", "Fjerde"}) {
      Book_owner owner = files.create_book_folder(name);
      write_metadata_file(Metadata(name, Simple_date_time(2024, 1, 2, 9, 30, 0), Simple_date(2024, 1, 1),
                                   Simple_date(2024, 12, 31), "1.0.22", false, false, false, Invoice_number{}),
                          owner.metadata_file_path());
      owner.mark_existing();
    }
    files.delete_book("Tredje");
  }
  write_bytes(folder / "4" / "stamdata.csv", "\"Regnskabsnavn\";\"Ændret\"\n");  // fails its checksum
  std::filesystem::copy(folder / "2", folder / "7");                           // "Bager" once more
  for (const char* no_book : {"07", "x"}) std::filesystem::create_directory(folder / no_book);
  write_bytes(folder / "8", "a file");
  std::filesystem::remove(folder / "index.csv");
  std::filesystem::remove(folder / "index.csv.checksum");
  auto picture = [&](const std::string& name) {
    std::map<std::string, std::string> files;
    for (const auto& entry : std::filesystem::directory_iterator(folder / name))
      files[entry.path().filename().string()] = read_bytes(entry.path());
    return files;
  };
  const auto four = picture("4");
  const auto seven = picture("7");

  std::optional<Kolvaro_user_files> files;
  files.emplace(open_folder(folder));
  EXPECT_EQ(files->read_index_locked(), (std::vector<Book_index_entry>{{1, "Ørnen"}, {2, "Bager"}}));
  EXPECT_TRUE(validate_fingerprint(folder / "index.csv", false));
  const std::vector<std::string> messages = files->take_index_messages();
  ASSERT_EQ(messages.size(), 1u);
  const std::string found =
      "Regnskabsoversigten (index.csv) manglede og er genskabt ud fra regnskabsmapperne.\n"
      "Fundne regnskaber:\n\"Ørnen\" (mappe 1)\n\"Bager\" (mappe 2)\n"
      "Disse mapper kunne ikke læses og er ikke ændret:\n\"" +
      (folder / "4").string() + "\": Fejl ved læsning af metadata fil \"" + (folder / "4" / "stamdata.csv").string();
  EXPECT_TRUE(messages[0].starts_with(found)) << messages[0];
  EXPECT_TRUE(messages[0].ends_with("\n\"" + (folder / "7").string() +
                                    "\": navnet \"Bager\" har regnskabet i mappe 2"))
      << messages[0];
  EXPECT_TRUE(files->take_index_messages().empty()) << "told once";
  EXPECT_EQ(picture("4"), four);
  EXPECT_EQ(picture("7"), seven);

  // The next start finds the list and says nothing; a new book skips the
  // numbers of the folders left out.
  files.emplace(open_folder(folder));
  EXPECT_TRUE(files->take_index_messages().empty());
  files->create_book_folder("Ny").mark_existing();
  EXPECT_EQ(files->read_index_locked(), (std::vector<Book_index_entry>{{1, "Ørnen"}, {2, "Bager"}, {3, "Ny"}}));

  // Not one folder that reads: the list is empty, and the user hears why.
  Temp_folder broken;
  std::filesystem::create_directory(broken / "1");
  Kolvaro_user_files started = open_folder(broken);
  EXPECT_TRUE(started.read_index_locked().empty());
  const std::vector<std::string> told = started.take_index_messages();
  ASSERT_EQ(told.size(), 1u);
  EXPECT_TRUE(told[0].starts_with("Regnskabsoversigten (index.csv) manglede og er genskabt ud fra regnskabsmapperne.\n"
                                  "Der blev ikke fundet nogen regnskaber.\n"
                                  "Disse mapper kunne ikke læses og er ikke ændret:\n\"" +
                                  (broken / "1").string() + "\": "))
      << told[0];
  EXPECT_TRUE(std::filesystem::is_empty(broken / "1"));
}

TEST(UserFiles, MissingDataFolderIsFatal) {
  Temp_folder folder;
  write_bytes(folder / "file", "x");
  EXPECT_EXIT(Kolvaro_user_files(folder / "missing", about, "v"), ::testing::ExitedWithCode(1),
              "Fejl detekteret i Kolvaro_user_files: indgangsbetingelse ikke opfyldt:\n"
              "std::filesystem::exists\\(user_file_dir\\)");
  EXPECT_EXIT(Kolvaro_user_files(folder / "file", about, "v"), ::testing::ExitedWithCode(1),
              "std::filesystem::is_directory\\(user_file_dir\\)");
}

TEST(UserFiles, OlderIndexFormIsReadAndRewrittenWithSignature) {
  Temp_folder folder;
  std::filesystem::copy_file(KOLVARO_FIXTURES "/user_files/old_index/index.csv", folder / "index.csv");
  const Kolvaro_user_files files = open_folder(folder);
  EXPECT_EQ(read_bytes(folder / "index.csv"), "\"Mappe\";\"Navn\"\n\"1\";\"A\"\n\"3\";\"B\"\n");
  EXPECT_EQ(files.read_index_locked(), (std::vector<Book_index_entry>{{1, "A"}, {3, "B"}}));

  files.create_book_folder("Ny").mark_existing();
  EXPECT_EQ(read_bytes(folder / "index.csv"), signature + "\"1\";\"A\"\n\"2\";\"Ny\"\n\"3\";\"B\"\n");
  EXPECT_TRUE(validate_fingerprint(folder / "index.csv", false));
}

TEST(UserFiles, IndexBytesAfterCreateRenameAndDelete) {
  Temp_folder folder;
  const Kolvaro_user_files files = open_folder(folder);
  for (const char* name : {"Zebra", "Bager & Søn", "Ørnen \"Nord\""}) files.create_book_folder(name).mark_existing();
  EXPECT_EQ(read_bytes(folder / "index.csv"),
            signature + "\"1\";\"Zebra\"\n\"2\";\"Bager & Søn\"\n\"3\";\"Ørnen \"\"Nord\"\"\"\n");

  Book_owner bager(files, "Bager & Søn");
  files.rename_book(bager, "Bageriet");
  files.delete_book("Zebra");
  EXPECT_EQ(read_bytes(folder / "index.csv"), signature + "\"2\";\"Bageriet\"\n\"3\";\"Ørnen \"\"Nord\"\"\"\n");
  EXPECT_TRUE(validate_fingerprint(folder / "index.csv", false));
}

TEST(UserFiles, BookNamesInDanishOrder) {
  Temp_folder folder;
  const Kolvaro_user_files files = open_folder(folder);
  for (const char* name : {"Ørnen", "Bager", "Zebra", "Åen", "Æblet", "bager"})
    files.create_book_folder(name).mark_existing();
  // Danish order puts upper case first.
  EXPECT_EQ(files.get_book_names(), (std::vector<std::string>{"Bager", "bager", "Zebra", "Æblet", "Ørnen", "Åen"}));
  EXPECT_TRUE(files.book_exists("Åen"));
  EXPECT_FALSE(files.book_exists("åen"));
  EXPECT_TRUE(files.book_exists("Åen ")) << "looked up in the index's form";
  EXPECT_EQ(files.get_book_folder("Åen"), folder / "4");
  EXPECT_EQ(error_of([&] { files.get_book_folder("Ingen"); }), "Kunne ikke finde regnskabet \"Ingen\"");
}

TEST(UserFiles, Rename) {
  Temp_folder folder;
  const Kolvaro_user_files files = open_folder(folder);
  files.create_book_folder("Alfa").mark_existing();
  files.create_book_folder("Beta").mark_existing();
  Book_owner alfa(files, "Alfa");

  struct Case {
    const char* name;
    std::string new_name;
    std::string error;  // empty: renamed
    std::string stored;
  };
  const Case cases[] = {
      {"to an existing name", "Beta", "Et regnskab med navnet \"Beta\" findes allerede", ""},
      {"to an empty name", "", "Regnskabets navn må ikke være tomt", ""},
      {"to blanks only", " \t", "Regnskabets navn må ikke være tomt", ""},
      {"to its own name", "Alfa", "Et regnskab med navnet \"Alfa\" findes allerede", ""},
      {"differing only in case", "BETA", "", "BETA"},
      {"again, with blanks around", "  Gamma ", "", "Gamma"},
      {"a third time", "Delta", "", "Delta"},
  };
  for (const Case& c : cases) {
    const std::string before = read_bytes(folder / "index.csv");
    const std::string error = error_of([&] { files.rename_book(alfa, c.new_name); });
    if (!c.error.empty()) {
      EXPECT_EQ(error, c.error) << c.name;
      EXPECT_EQ(read_bytes(folder / "index.csv"), before) << c.name;
      continue;
    }
    EXPECT_EQ(error, "(no error)") << c.name;
    EXPECT_EQ(alfa.get_name(), c.stored) << c.name;
    EXPECT_EQ(files.read_index_locked(), (std::vector<Book_index_entry>{{1, c.stored}, {2, "Beta"}})) << c.name;
  }
  EXPECT_EQ(alfa.get_folder(), folder / "1");

  // An owner whose book has left the index.
  Book_owner beta(files, "Beta");
  files.rename_book(alfa, "Beta2");  // frees nothing: Beta keeps its name
  std::vector<Book_index_entry> entries{{1, "Beta2"}};
  files.write_index(entries);
  EXPECT_EQ(error_of([&] { files.rename_book(beta, "Epsilon"); }),
            "Intern fejl: Kunne ikke finde regnskabet \"Beta\" i indeksfil");
}

// A new book, or a book renamed, under a name that shows like a book's (or
// that is a book's once byte-order marks in front are left out) is refused as
// a taken name, naming that book as it shows; the index stays as it was.
TEST(UserFiles, ANameThatShowsLikeABooksIsTaken) {
  Temp_folder folder;
  const Kolvaro_user_files files = open_folder(folder);
  files.create_book_folder("Firma").mark_existing();
  files.create_book_folder("Dobbelt").mark_existing();
  files.create_book_folder("Tredje").mark_existing();
  files.write_index({{1, "Firma"}, {2, "\uFEFFDobbelt BOM"}, {3, "Tredje"}});
  const std::string before = read_bytes(folder / "index.csv");
  Book_owner third(files, "Tredje");
  const struct {
    const char* name;
    std::string given;
    std::string taken_by;  // as the refusal names it
  } rows[] = {
      {"a no-break space after", "Firma\u00A0", "Firma"},
      {"a no-break space before", "\u00A0Firma", "Firma"},
      {"an emoji variation selector", "Firma\uFE0F", "Firma"},
      {"a combining grapheme joiner", "Firma\u034F", "Firma"},
      {"a Hangul filler", "Firma\u3164", "Firma"},
      {"a zero-width space", "Fir\u200Bma", "Firma"},
      {"the name of an old book without its mark", "Dobbelt BOM", "<U+FEFF>Dobbelt BOM"},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    EXPECT_EQ(error_of([&] { files.reserve_book_folder(row.given).mark_existing(); }),
              "Et regnskab med navn\n\"" + row.taken_by + "\"\n findes allerede");
    EXPECT_EQ(error_of([&] { files.rename_book(third, row.given); }),
              "Et regnskab med navnet \"" + row.taken_by + "\" findes allerede");
    EXPECT_EQ(read_bytes(folder / "index.csv"), before);
  }
}

// Every single call of the file layer made to fail in turn: the index and
// its sidecar stay exactly as they were, and the error names the index.
TEST(UserFiles, FailedIndexWriteLeavesTheOldIndex) {
  const File_operation operations[] = {File_operation::open, File_operation::write, File_operation::close,
                                       File_operation::sync, File_operation::rename, File_operation::sync_folder};
  const std::vector<Book_index_entry> old_entries{{1, "A"}, {2, "B"}};
  const std::vector<Book_index_entry> new_entries{{1, "A"}, {2, "B"}, {3, std::string(200, 'c')}};

  std::map<File_operation, int> counts;
  {
    Temp_folder folder;
    const Kolvaro_user_files files = open_folder(folder);
    Fault_injecting_file_system counter;
    Scoped_file_system in_force(counter);
    files.write_index(new_entries);
    for (const auto op : operations) counts[op] = counter.calls(op);
  }
  int failures = 0;
  for (const auto op : operations) {
    for (int n = 1; n <= counts[op]; ++n) {
      Temp_folder folder;
      const Kolvaro_user_files files = open_folder(folder);
      files.write_index(old_entries);
      const auto before = snapshot(folder);
      Fault_injecting_file_system layer;
      layer.fail_call(op, n);
      std::string error;
      {
        Scoped_file_system in_force(layer);
        error = error_of([&] { files.write_index(new_entries); });
      }
      if (!layer.failed()) continue;  // a call the write only makes after success
      ++failures;
      EXPECT_TRUE(error.starts_with("Fejl under skrivning af indexfil \"" + (folder / "index.csv").string() + "\": "))
          << operation_name(op) << " " << n << ": " << error;
      if (op == File_operation::sync_folder) continue;  // the files are already in place then
      EXPECT_EQ(snapshot(folder), before) << operation_name(op) << " " << n;
      EXPECT_EQ(files.read_index_locked(), old_entries) << operation_name(op) << " " << n;
    }
  }
  EXPECT_GE(failures, 6);
}

TEST(UserSettings, NumberForms) {
  struct Case {
    const char* text;
    double value;
  };
  const Case cases[] = {
      {"1,2", 1.2},    {"1.2", 1.2},   {"0,5", 0.5},      {" 1,4 ", 1.4},  {"\t2\t", 2.0}, {"-2", -2.0},
      {"1,2x", -1.0},  {"abc", -1.0},  {"", -1.0},        {"1,2,3", -1.0}, {"1e1", 10.0}, {"+3", 3.0},
      {"+-3", -1.0},   {"inf", -1.0},  {"nan", -1.0},     {"0x10", -1.0},  {"1e999", -1.0}, {",5", 0.5},
      {"1 2", -1.0},   {"-", -1.0},
  };
  for (const Case& c : cases) EXPECT_EQ(parse_non_negative_double(c.text), c.value) << c.text;

  EXPECT_EQ(non_negative_double_to_text(1.2), "1,2");
  EXPECT_EQ(non_negative_double_to_text(1.0), "1");
  EXPECT_EQ(non_negative_double_to_text(0.0), "0");
  EXPECT_EQ(non_negative_double_to_text(-0.1), "");
}

TEST(UserSettings, ZoomFromTheSettingsFile) {
  struct Case {
    const char* stored;
    double zoom;
  };
  const Case cases[] = {
      {"1,2", 1.2}, {"1.2", 1.2}, {"0,5", 1.0}, {"0,51", 0.51}, {"1,2x", 1.0},
      {"abc", 1.0}, {"-2", 1.0},  {" 1,4 ", 1.4}, {"", 1.0},
  };
  for (const Case& c : cases) {
    Temp_folder folder;
    write_checksummed(folder / "indstillinger.csv", std::string("\"zoom\";\"") + c.stored + "\"\n");
    EXPECT_EQ(open_folder(folder).get_zoom(), c.zoom) << c.stored;
  }
}

TEST(UserSettings, SetZoomStoresItsText) {
  struct Case {
    double zoom;
    const char* text;
  };
  const Case cases[] = {{0.4, "1"}, {0.9, "0,9"}, {0.5, "0,5"}, {1.4, "1,4"}, {-3.0, "1"}, {std::nan(""), "1"}};
  for (const Case& c : cases) {
    Temp_folder folder;
    Kolvaro_user_files files = open_folder(folder);
    files.set_zoom(c.zoom);
    EXPECT_EQ(read_bytes(folder / "indstillinger.csv"), std::string("\"zoom\";\"") + c.text + "\"\n") << c.zoom;
    EXPECT_TRUE(validate_fingerprint(folder / "indstillinger.csv", false));
    EXPECT_EQ(open_folder(folder).get_settings().at("zoom"), c.text);
  }
}

TEST(UserSettings, FolderSettings) {
  Temp_folder folder;
  Temp_folder elsewhere;
  std::filesystem::create_directory(elsewhere / "kopier");
  write_bytes(elsewhere / "a file", "x");
  {
    Kolvaro_user_files files = open_folder(folder);
    files.set_folder_setting("backup", elsewhere / "kopier");
    EXPECT_EQ(read_bytes(folder / "indstillinger.csv"), "\"backup\";\"" + (elsewhere / "kopier").string() + "\"\n");
    files.set_folder_setting("restore", elsewhere / "a file");
    files.set_folder_setting("læs_bilag", elsewhere / "gone");
    files.set_folder_setting("kopi_bilag", elsewhere.path());
    // Empty values are written as nothing and read back as absent.
    EXPECT_EQ(read_bytes(folder / "indstillinger.csv"),
              "\"backup\";\"" + (elsewhere / "kopier").string() + "\"\n\"kopi_bilag\";\"" + elsewhere.path().string() +
                  "\"\n\"læs_bilag\";\n\"restore\";\n");
  }
  Kolvaro_user_files files = open_folder(folder);
  EXPECT_EQ(files.get_folder_setting("backup"), elsewhere / "kopier");
  EXPECT_EQ(files.get_folder_setting("restore"), std::filesystem::path());
  EXPECT_EQ(files.get_folder_setting("ukendt"), std::filesystem::path());
  std::filesystem::remove(elsewhere / "kopier");
  EXPECT_EQ(files.get_folder_setting("backup"), std::filesystem::path()) << "a folder deleted since";
}

// A folder setting reads back, at the next start, as the folder that was
// chosen: whole, however long its path and whatever blanks end its names, and
// also while it cannot be looked at (a share whose rights changed, a loop of
// links above it, a failing drive), for the backup that uses it to tell.
// Only a folder that is not there reads as none. Chosen by an earlier
// version, which stored any path, it reads back so among every other
// setting, on the first row or a later one, and the next save keeps them all.
TEST(UserSettings, FolderSettingsReadBackAsChosen) {
  namespace fs = std::filesystem;
  struct Row {
    const char* name;
    // Makes the folder under `base` and gives the path to choose.
    std::function<fs::path(const fs::path& base)> make;
    // What becomes of it after it was chosen (or, with spoiled_first,
    // before), with the look that then fails (injected) when it is read.
    std::function<void(const fs::path& chosen)> spoil = {};
    std::errc look_fails = {};
    bool spoiled_first = false;
    bool kept = true;
    const char* key = "backup";
    // Set: the file is as an earlier version wrote it, with every setting
    // from this key on, and the folder chosen under `key`.
    const char* written_before_from = nullptr;
  };
  const char* const every_key[] = {"autokopi",     "backup",  "kopi_bilag",         "kopi_faktura", "læs_bilag",
                                   "pdf_udskrift", "restore", "skriv_kladdeposter", "zoom"};
  // Above the folder, a folder that becomes a link to itself.
  const auto behind_a_loop = [](const fs::path& chosen) {
    const fs::path above = chosen.parent_path();
    fs::rename(above, above.string() + ".moved");
    fs::create_directory_symlink(above.filename(), above);
  };
  const Row rows[] = {
      // Its first 256 characters name its parent, which an earlier reading
      // took for the folder.
      {"a path of 274 characters",
       [](const fs::path& base) {
         const fs::path parent = base / std::string(256 - base.string().size() - 1, 'x');
         fs::create_directories(parent / "sikkerhedskopier");
         return parent / "sikkerhedskopier";
       }},
      {"names that end in blanks, beside those that do not",
       [](const fs::path& base) {
         fs::create_directories(base / "kopier" / "usb");
         fs::create_directories(base / "kopier " / "usb  ");
         return base / "kopier " / "usb  ";
       }},
      {"a loop of links above it", [](const fs::path& base) { return base / "delt" / "inner"; }, behind_a_loop},
      {"a loop of links above it when chosen",
       [](const fs::path& base) { return base / "delt" / "inner"; },
       behind_a_loop,
       {},
       true},
      {"no access to it", [](const fs::path& base) { return base / "kopier"; }, {}, std::errc::permission_denied},
      {"a failing drive", [](const fs::path& base) { return base / "kopier"; }, {}, std::errc::io_error},
      {"a name too long for its file system",
       [](const fs::path& base) { return base / std::string(300, 'n'); },
       {},
       {},
       true},
      {"deleted since",
       [](const fs::path& base) { return base / "kopier"; },
       [](const fs::path& chosen) { fs::remove(chosen); },
       {},
       false,
       false},
      {"a file in its place",
       [](const fs::path& base) { return base / "kopier"; },
       [](const fs::path& chosen) {
         fs::remove(chosen);
         write_bytes(chosen, "x");
       },
       {},
       false,
       false},
      {"a path of 4,090 bytes", [](const fs::path& base) { return path_of_length(base, 4090, 'd'); }},
      {.name = "a path of 4,090 bytes on the first row, as an earlier version wrote it",
       .make = [](const fs::path& base) { return path_of_length(base, 4090, 'd'); },
       .written_before_from = "backup"},
      {.name = "a path of 4,090 bytes, names of quotes, on a later row, as an earlier version wrote it",
       .make = [](const fs::path& base) { return path_of_length(base, 4090, '"'); },
       .key = "kopi_bilag",
       .written_before_from = "autokopi"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    Temp_folder folder;
    Temp_folder elsewhere;
    const fs::path chosen = row.make(elsewhere.path());
    std::error_code ignored;
    fs::create_directories(chosen, ignored);  // a name too long stays unmade
    if (row.spoiled_first && row.spoil) row.spoil(chosen);
    std::map<std::string, std::string> written;  // every setting in the file
    if (row.written_before_from == nullptr) {
      open_folder(folder).set_folder_setting(row.key, chosen);
      written[row.key] = chosen.string();
    } else {
      for (const std::string key : every_key) {
        if (key < row.written_before_from) continue;
        if (key == row.key) {
          written[key] = chosen.string();
        } else if (key == "zoom") {
          written[key] = "1,2";
        } else {
          fs::create_directory(elsewhere / key);
          written[key] = (elsewhere / key).string();
        }
      }
      std::string file;
      for (const auto& [key, value] : written) file += settings_row(key, value);
      write_checksummed(folder / "indstillinger.csv", file);
    }
    if (!row.spoiled_first && row.spoil) row.spoil(chosen);
    const std::string stored = read_bytes(folder / "indstillinger.csv");
    if (row.written_before_from == nullptr) {
      EXPECT_EQ(stored, settings_row(row.key, chosen.string()));
    }
    Fault_injecting_file_system layer;
    layer.count_only_below(chosen);
    if (row.look_fails != std::errc{}) layer.fail_call(File_operation::status, 1, row.look_fails);
    fs::path read;
    {
      Kolvaro_user_files files = open_folder(folder);
      Scoped_file_system in_force(layer);
      read = files.get_folder_setting(row.key);
    }
    EXPECT_EQ(read, row.kept ? chosen : fs::path());
    EXPECT_EQ(layer.failed(), row.look_fails != std::errc{}) << "the look goes through the file layer";
    EXPECT_EQ(read_bytes(folder / "indstillinger.csv"), stored) << "reading writes nothing";
    if (row.written_before_from == nullptr) continue;
    // Every other setting is read too, nothing is told, and a save (as every
    // close makes one) writes the file as it was.
    Kolvaro_user_files files = open_folder(folder);
    EXPECT_EQ(files.get_settings(), written);
    EXPECT_TRUE(files.take_index_messages().empty());
    files.set_folder_setting("pdf_udskrift", files.get_folder_setting("pdf_udskrift"));
    EXPECT_EQ(read_bytes(folder / "indstillinger.csv"), stored) << "a save keeps every setting";
    EXPECT_EQ(open_folder(folder).get_settings(), written);
  }
}

// A folder whose path the settings file would give back as another (a
// control character in a name, a line longer than the file's reader takes)
// is not stored: a chooser's folder reads as none, and the settings after
// it in the file survive; chosen for the backups at exit, it is refused in
// Danish and the folder chosen before stays.
TEST(UserSettings, AFolderThatWouldNotReadBackIsNotStored) {
  namespace fs = std::filesystem;
  Temp_folder elsewhere;
  const fs::path before = elsewhere / "før";
  fs::create_directory(before);
  struct Row {
    const char* name;
    fs::path folder;
    std::string refusal;
    bool made = true;
  };
  const Row rows[] = {
      {"a line end in a name", elsewhere / "to\nlinjer",
       "Navnet på den valgte mappe, \"" + elsewhere.path().string() +
           "/to<U+000A>linjer\", indeholder tegn (fx et linjeskift eller en tabulator), som Kolvaro ikke kan gemme i "
           "sine indstillinger.\nOmdøb mappen, eller vælg en anden mappe."},
      {"a tab in a name", elsewhere / "med\ttab", "/med<U+0009>tab\", indeholder tegn"},
      // Longer than the system lets a path be named, so never made: the
      // look at it fails, and it stays the user's choice to be told of.
      {"a path longer than a line of the file takes", path_of_length(elsewhere.path(), 8500, 'd'),
       "Stien til den valgte mappe er for lang: den er på 8500 tegn, og Kolvaro kan højst gemme en sti på 8430 "
       "tegn.\nVælg en mappe med en kortere sti.",
       false},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    if (row.made) {
      ASSERT_TRUE(fs::create_directories(row.folder));
    }
    Temp_folder folder;
    {
      Kolvaro_user_files files = open_folder(folder);
      files.set_zoom(1.2);
      files.set_folder_setting("backup", before);  // the file's first line, which a reader passes over more lightly
      files.set_folder_setting("læs_bilag", row.folder);
      EXPECT_EQ(files.get_folder_setting("læs_bilag"), fs::path());
      files.choose_folder_setting("skriv_kladdeposter", before);
      EXPECT_THAT(error_of([&] { files.choose_folder_setting("skriv_kladdeposter", row.folder); }),
                  ::testing::HasSubstr(row.refusal));
      EXPECT_EQ(files.get_folder_setting("skriv_kladdeposter"), before);
    }
    const Kolvaro_user_files files = open_folder(folder);
    EXPECT_EQ(files.get_folder_setting("backup"), before);
    EXPECT_EQ(files.get_folder_setting("læs_bilag"), fs::path());
    EXPECT_EQ(files.get_folder_setting("skriv_kladdeposter"), before);
    EXPECT_EQ(files.get_zoom(), 1.2);
  }
}

TEST(UserSettings, UnreadableSettingsGiveDefaults) {
  struct Case {
    const char* name;
    std::string content;
    bool sidecar;
    double zoom;
    std::string logged;  // the error line, when one is expected
  };
  const Case cases[] = {
      {"without a sidecar", "\"zoom\";\"1,2\"\n\"backup\";\"/x\"\n", false, 1.2,
       "validate_fingerprint: Failed to open \""},
      {"with its sidecar", "\"zoom\";\"1,2\"\n", true, 1.2, ""},
      {"changed behind its sidecar", "", true, 1.0, "Failed to read settings: Konsistenscheck fejlede for filen"},
      {"not UTF-8", "\"zoom\";\"1,2\xC6\"\n", false, 1.0,
       "Settings line 1 (key \"zoom\") not read, kept as it stands: Filen er ikke i utf8-format!"},
      {"damaged after a good row", "\"zoom\";\"1,2\"\n\"backup\";\"x\x01\"\n", false, 1.2,
       "Settings line 2 (key \"backup\") not read, kept as it stands: Uventet kontroltegn i filen, linje 2: 1H"},
  };
  for (const Case& c : cases) {
    Temp_folder folder;
    if (std::string(c.name) == "changed behind its sidecar") {
      write_checksummed(folder / "indstillinger.csv", "\"zoom\";\"0,9\"\n");
      write_bytes(folder / "indstillinger.csv", "\"zoom\";\"1,4\"\n");
    } else if (c.sidecar) {
      write_checksummed(folder / "indstillinger.csv", c.content);
    } else {
      write_bytes(folder / "indstillinger.csv", c.content);
    }
    double zoom = 0;
    const auto log = testing::captured_log(logging::severity_level::error, [&] { zoom = open_folder(folder).get_zoom(); });
    EXPECT_EQ(zoom, c.zoom) << c.name;
    if (c.logged.empty()) {
      EXPECT_TRUE(log.empty()) << c.name << ": " << (log.empty() ? "" : log[0].text);
    } else {
      ASSERT_FALSE(log.empty()) << c.name;
      EXPECT_TRUE(log.back().text.starts_with(c.logged)) << c.name << ": " << log.back().text;
    }
  }
}

TEST(UserSettings, FailedSaveLeavesTheOldFile) {
  Temp_folder folder;
  Kolvaro_user_files files = open_folder(folder);
  files.set_zoom(1.2);
  const auto before = snapshot(folder);
  for (const auto op : {File_operation::open, File_operation::write, File_operation::rename}) {
    Fault_injecting_file_system layer;
    layer.fail_call(op, 1);
    Scoped_file_system in_force(layer);
    EXPECT_TRUE(error_of([&] { files.save_settings(); }).starts_with("Kunne ikke opdatere fil med indstillinger"))
        << operation_name(op);
    layer.reset();
    layer.fail_call(op, 1);
    files.set_zoom(1.4);  // swallows the same failure
    EXPECT_TRUE(layer.failed());
    EXPECT_EQ(snapshot(folder), before) << operation_name(op);
  }
  EXPECT_EQ(files.get_zoom(), 1.4) << "the value holds for the run";
}

TEST(UserFiles, DataFolderFromTheEnvironment) {
  struct Case {
    const char* appdata;
    const char* xdg;
    const char* home;
    std::string folder;  // empty: refused
  };
  const Case cases[] = {
      {"/w/AppData", "/x/data", "/home/u", "/w/AppData/Kolvaro"},
      {"", "/x/data", "/home/u", "/x/data/Kolvaro"},
      {nullptr, "relative", "/home/u", "/home/u/.local/share/Kolvaro"},
      {nullptr, nullptr, "/home/u", "/home/u/.local/share/Kolvaro"},
      {nullptr, nullptr, nullptr, ""},
  };
  const char* names[] = {"APPDATA", "XDG_DATA_HOME", "HOME"};
  std::map<std::string, std::optional<std::string>> saved;
  for (const char* name : names) {
    const char* value = std::getenv(name);
    saved[name] = value ? std::optional<std::string>(value) : std::nullopt;
  }
  for (const Case& c : cases) {
    const char* values[] = {c.appdata, c.xdg, c.home};
    for (int i = 0; i < 3; ++i) {
      if (values[i])
        ::setenv(names[i], values[i], 1);
      else
        ::unsetenv(names[i]);
    }
    const std::string result = c.folder.empty() ? error_of([] { user_data_folder(); }) : user_data_folder().string();
    EXPECT_EQ(result, c.folder.empty() ? "Environment variabel 'APPDATA' er ikke defineret" : c.folder) << c.folder;
  }
  for (const auto& [name, value] : saved) {
    if (value)
      ::setenv(name.c_str(), value->c_str(), 1);
    else
      ::unsetenv(name.c_str());
  }
}

}  // namespace
}  // namespace sarnik
