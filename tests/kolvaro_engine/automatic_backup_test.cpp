// The automatic backup at exit: which books it chooses and in what order,
// books in use elsewhere, an unusable target folder, cancelling between
// books, a book left out for itself, a failing target, distinct file
// names, and the file-name form.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <optional>
#include <span>

#include "foundation/fault_injection.hpp"
#include "foundation/sentinel.hpp"
#include "foundation/unsynced_file_system.hpp"
#include "kolvaro_engine/automatic_backup.hpp"
#include "kolvaro_engine/backup_fixture.hpp"
#include "kolvaro_engine/book_owner.hpp"
#include "kolvaro_engine/helper_process.hpp"
#include "support/captured_log.hpp"

namespace sarnik {

void PrintTo(const Book_not_backed_up& book, std::ostream* out) { *out << book.name << ": " << book.reason; }

namespace {

namespace fs = std::filesystem;
using test::Data_folder;
using test::error_of;
using test::tree;
using testing::read_bytes;
using testing::write_bytes;

// Names files after the book alone, so tests know them in advance.
fs::path plain_name(const Book_owner& owner) { return owner.get_name() + ".kolbak"; }

// How every text of a backup at exit that stopped on its folder ends, after
// the advice for the reason.
const std::string told_at_exit =
    " Mappen vælges under Indstillinger > Opsætning af automatisk sikkerhedskopiering.\nRegnskaberne på computeren er "
    "uændrede, og de sikkerhedskopieres, næste gang Kolvaro lukkes.";

std::set<std::string> names_in(const fs::path& folder) {
  std::set<std::string> names;
  for (const auto& entry : fs::directory_iterator(folder)) names.insert(entry.path().filename().string());
  return names;
}

TEST(AutomaticBackup, ChoosesChangedAndUnsavedBooksInNameOrder) {
  Data_folder data;
  data.add_book("Ørnen", "2024-03-01T10:00:00", "2024-03-01T09:59:59");  // changed since its backup
  data.add_book("Alfa", "2024-03-01T10:00:00", "2024-03-01T10:00:00");   // backed up in the same second
  data.add_book("Zebra", "2024-03-01T10:00:00", "2024-03-02T08:00:00");  // backed up later, but changed now
  data.add_book("Bager", "2024-03-01T10:00:00", "");                     // never backed up
  data.add_book("Ceres", "2024-03-01T10:00:00", "2024-04-01T00:00:00");  // backed up later
  const fs::path out = data.make_folder("auto");
  std::vector<std::string> backed_up{"left over"};
  int calls = 0;
  backup_changed_books(data.files, out, {"Zebra", "Ukendt"}, plain_name, nullptr, [&] { ++calls; }, &backed_up);
  EXPECT_EQ(calls, 1);
  EXPECT_EQ(backed_up, (std::vector<std::string>{"Bager", "Zebra", "Ørnen"}));
  EXPECT_EQ(names_in(out), (std::set<std::string>{"Bager.kolbak", "Zebra.kolbak", "Ørnen.kolbak"}));
  EXPECT_EQ(data.stamp_of("Alfa"), "2024-03-01T10:00:00");
  EXPECT_EQ(data.stamp_of("Ceres"), "2024-04-01T00:00:00");
  for (const char* name : {"Bager", "Zebra", "Ørnen"}) {
    EXPECT_FALSE(Book_owner(data.files, name).needs_backup()) << name;
    // Each archive is a whole book backup carrying the new stamp.
    const test::Archive_content archive = test::read_archive(out / (std::string(name) + ".kolbak"));
    EXPECT_EQ(archive.prefix, test::expected_prefix());
    bool stamped = false;
    for (const auto& entry : archive.entries)
      if (entry.name == "stamdata.csv")
        stamped = entry.data.find("\"Senest sikkerhedskopieret\";\"" + data.stamp_of(name) + "\"") != std::string::npos;
    EXPECT_TRUE(stamped) << name;
  }

  // A second run finds nothing to do.
  backup_changed_books(data.files, data.make_folder("auto2"), {}, plain_name, nullptr, {}, &backed_up);
  EXPECT_TRUE(backed_up.empty());
  EXPECT_TRUE(fs::is_empty(data.base / "auto2"));
}

TEST(AutomaticBackup, EmptyIndexBacksUpNothing) {
  Data_folder data;
  std::vector<std::string> backed_up{"x"};
  backup_changed_books(data.files, data.make_folder("auto"), {"A"}, plain_name, nullptr, {}, &backed_up);
  EXPECT_TRUE(backed_up.empty());
  EXPECT_TRUE(fs::is_empty(data.base / "auto"));
}

// Books held elsewhere, or whose lock file cannot be used, are skipped with a
// warning, and those that were to be backed up are listed apart with why; one
// backed up since its last change is not.
TEST(AutomaticBackup, BooksInUseAreSkippedWithAWarning) {
  Data_folder data;
  data.add_book("Alfa");
  const fs::path held = data.add_book("Bager");
  data.add_book("Ceres");
  const fs::path held_by_other = data.add_book("Delta");
  data.add_book("Ester", "2024-03-01T10:00:00", "2024-03-02T10:00:00");
  const fs::path blocked = data.add_book("Frode");
  const fs::path blocking = Sentinel::lock_file_path(blocked);
  fs::create_directory(blocking);  // a folder where the lock file belongs
  const fs::path out = data.make_folder("auto");
  const Book_owner mine(data.files, "Bager");  // another thread of this instance
  testing::Helper_process other([&] { return std::make_shared<Book_owner>(data.files, "Delta"); });
  ASSERT_TRUE(other.took());
  const Book_owner unchanged(data.files, "Ester");
  std::vector<std::string> backed_up;
  std::vector<Book_not_backed_up> left_out;
  const auto lines = testing::captured_log(logging::severity_level::warning, [&] {
    backup_changed_books(data.files, out, {}, plain_name, nullptr, {}, &backed_up, &left_out);
  });
  EXPECT_EQ(backed_up, (std::vector<std::string>{"Alfa", "Ceres"}));
  EXPECT_EQ(names_in(out), (std::set<std::string>{"Alfa.kolbak", "Ceres.kolbak"}));
  const std::string in_use =
      "Regnskabet er åbent i en anden kørende Kolvaro og kunne derfor ikke sikkerhedskopieres nu.\nDet "
      "sikkerhedskopieres, næste gang Kolvaro lukkes, mens det ikke er åbent andre steder.";
  const std::string unusable = "Regnskabets låsefil \"" + blocking.string() +
                               "\" kan ikke bruges:\nDet er en mappe, ikke en fil\nFjern det, der står i låsefilens "
                               "sted (Kolvaro laver selv en ny låsefil), og prøv igen.";
  EXPECT_EQ(left_out,
            (std::vector<Book_not_backed_up>{{"Bager", in_use}, {"Delta", in_use}, {"Frode", unusable}}));
  EXPECT_EQ(lines, (std::vector<testing::Log_line>{
                       {"warning", "autoback of 'Bager' failed: Låsning af \"" + held.string() + "\" mislykkedes"},
                       {"warning",
                        "autoback of 'Delta' failed: Låsning af \"" + held_by_other.string() + "\" mislykkedes"},
                       {"warning", "autoback of 'Ester' failed: Låsning af \"" + data.folder_of("Ester").string() +
                                       "\" mislykkedes"},
                       {"warning", "autoback of 'Frode' failed: Låsning af \"" + blocked.string() + "\" mislykkedes"},
                       {"warning",
                        "Regnskabets låsefil \"" + blocking.string() + "\" kan ikke bruges: Is a directory"}}));
}

TEST(AutomaticBackup, UnusableTargetFolderFailsBeforeAnyBook) {
  Data_folder data;
  data.add_book("Alfa");
  write_bytes(data.base / "a file", "x");
  const auto before = tree(data.data);
  for (const fs::path& target : {data.base / "missing", data.base / "a file"}) {
    SCOPED_TRACE(target.string());
    int calls = 0;
    std::vector<std::string> backed_up{"x"};
    const std::string error = error_of(
        [&] { backup_changed_books(data.files, target, {"Alfa"}, plain_name, nullptr, [&] { ++calls; }, &backed_up); });
    EXPECT_EQ(error, "\"" + target.string() + "\" kan ikke anvendes til automatisk sikkerhedskopiering");
    EXPECT_EQ(calls, 1);
    EXPECT_TRUE(backed_up.empty());
    EXPECT_EQ(tree(data.data), before);
  }
}

TEST(AutomaticBackup, CancelBetweenBooksKeepsTheFirstBackup) {
  Data_folder data;
  data.add_book("Alfa");
  data.add_book("Bager");
  const auto bager_before = tree(data.folder_of("Bager"));
  const fs::path out = data.make_folder("auto");
  Cancel_flag cancel{false};
  test::Cancelling_file_system layer(cancel, ".Alfa.kolbak");
  // The archive's rename is the third: stamdata.csv's sidecar and file come first.
  layer.cancel_at_rename(3);
  std::vector<std::string> backed_up;
  int calls = 0;
  {
    Scoped_file_system in_force(layer);
    EXPECT_THROW(backup_changed_books(data.files, out, {}, plain_name, &cancel, [&] { ++calls; }, &backed_up),
                 user_cancel);
  }
  EXPECT_EQ(calls, 1);
  EXPECT_EQ(backed_up, (std::vector<std::string>{"Alfa"}));
  EXPECT_EQ(names_in(out), (std::set<std::string>{"Alfa.kolbak"}));
  EXPECT_FALSE(data.stamp_of("Alfa").empty());
  EXPECT_EQ(tree(data.folder_of("Bager")), bager_before);
}

// A book that cannot be backed up because of itself (a damaged file, a file
// in its folder that no archive holds, the book gone or renamed by another
// running copy since the list was made) is left out with its reason,
// unchanged, and every other book is backed up all the same; a full backup
// disk ends the job, told as a full disk.
TEST(AutomaticBackup, ABookThatCannotBeBackedUpIsLeftOutAndTheOthersBackedUp) {
  using Change = std::function<void(Data_folder&, const fs::path&)>;
  const Change nothing = [](Data_folder&, const fs::path&) {};
  const auto put = [](const std::string& name) {
    return [name](Data_folder&, const fs::path& bager) { write_bytes(bager / name, "noter"); };
  };
  const std::string long_name =
      "Kopi af kontoplan fra revisoren - gennemgaaet og rettet efter moedet i marts med banken og skat (2).csv";
  const std::string gone =
      "Regnskabet findes ikke længere under dette navn: det er slettet eller omdøbt, mens sikkerhedskopieringen "
      "stod på.";
  const std::string full_disk =
      "Den automatiske sikkerhedskopiering stoppede ved regnskabet \"Anker ApS\",\nda sikkerhedskopien ikke kunne "
      "skrives:\nFejl under skrivning af arkivet \"<out>/Anker ApS.kolbak\":\nDer er ikke mere plads på disken";
  const std::string advice =
      "Gør plads på drevet, eller vælg en anden mappe. Mappen vælges under Indstillinger > Opsætning af "
      "automatisk sikkerhedskopiering.\nRegnskaberne på computeren er uændrede, og de sikkerhedskopieres, næste "
      "gang Kolvaro lukkes.";
  std::string free_from;  // of the leftovers a row leaves
  const struct {
    const char* name;
    Change before;       // to Bager, before the job
    Change during_anker; // while Anker is being backed up
    std::string reason;  // Bager's, "<B>" its folder; empty: the job ends
    std::string error;   // the job's end, when it ends
  } rows[] = {
      {"a byte of kontoplan.csv changed",
       [](Data_folder&, const fs::path& bager) {
         std::string chart = read_bytes(bager / "kontoplan.csv");
         chart[3] = chart[3] == '9' ? '8' : '9';
         write_bytes(bager / "kontoplan.csv", chart);
       },
       nothing,
       "Fejl ved læsning af fil med kontoplan, \"<B>/kontoplan.csv\":\nKonsistenscheck fejlede for filen "
       "\"<B>/kontoplan.csv\"", ""},
      {"a line added to kunder.csv",
       [](Data_folder&, const fs::path& bager) {
         write_bytes(bager / "kunder.csv", read_bytes(bager / "kunder.csv") + "\"99\";\"Ny kunde\"\n");
       },
       nothing,
       "Fejl ved læsning af fil med kunderegister, \"<B>/kunder.csv\":\nKonsistenscheck fejlede for filen "
       "\"<B>/kunder.csv\"", ""},
      {"the master data's sidecar damaged",
       [](Data_folder&, const fs::path& bager) { write_bytes(bager / "stamdata.csv.checksum", "0123"); }, nothing,
       "Fejl ved læsning af metadata fil \"<B>/stamdata.csv\": Konsistenscheck fejlede for filen "
       "\"<B>/stamdata.csv\"",
       ""},
      {"a file name longer than an archive holds", put(long_name), nothing,
       "Filen \"<B>/" + long_name +
           "\" har et for langt navn\nog kan ikke komme med i sikkerhedskopien. Giv filen et kortere navn, eller "
           "flyt den ud af mappen.",
       ""},
      {"a link to a file outside the folder",
       [](Data_folder& data, const fs::path& bager) {
         write_bytes(data.base.path() / "noter.txt", "noter");
         fs::create_symlink(data.base.path() / "noter.txt", bager / "noter.txt");
       },
       nothing,
       "Filen \"<B>/noter.txt\" er en henvisning til et sted uden for mappen \"<B>\"\nog kan ikke komme med i "
       "sikkerhedskopien. Flyt filen ind i mappen.",
       ""},
      {"a file named with a control character", put("noter\x01.txt"), nothing,
       "Filen \"<B>/noter<U+0001>.txt\" har et navn med kontroltegn eller ugyldige tegn\nog kan ikke komme med i "
       "sikkerhedskopien. Omdøb filen, eller flyt den ud af mappen.",
       ""},
      {"a link in bilag/ that leads to itself",
       [](Data_folder&, const fs::path& bager) { fs::create_symlink(bager / "bilag" / "loop", bager / "bilag" / "loop"); },
       nothing,
       "Filen \"<B>/bilag/loop\" kunne ikke læses:\nStien har for mange genveje (links) i træk\nDen kan ikke komme "
       "med i sikkerhedskopien. Ret eller fjern henvisningen, eller flyt filen ud af mappen.",
       ""},
      {"a link to a name longer than a file system holds",
       [](Data_folder& data, const fs::path& bager) {
         fs::create_symlink(data.base.path() / std::string(300, 'n'), bager / "noter.txt");
       },
       nothing,
       "Filen \"<B>/noter.txt\" kunne ikke læses:\nNavnet er for langt\nDen kan ikke komme med i "
       "sikkerhedskopien. Giv filen et kortere navn, eller flyt den ud af mappen.",
       ""},
      {"deleted by another copy meanwhile", nothing,
       [](Data_folder& data, const fs::path&) { data.files.delete_book("Bager ApS"); }, gone, ""},
      {"renamed by another copy meanwhile", nothing,
       [](Data_folder& data, const fs::path&) {
         Book_owner owner(data.files, "Bager ApS");
         data.files.rename_book(owner, "Bager Holding ApS");
       },
       gone, ""},
      {"a full backup disk", nothing, nothing, "", full_disk + "\n" + advice},
      // Their hidden files wait out a quarter of an hour on the disk.
      {"a full backup disk after two killed backups",
       [&](Data_folder& data, const fs::path&) {
         const fs::path out = data.make_folder("auto");
         test::killed_backup_leftover(out, "Bager ApS.kolbak", (1 << 20) + 1);
         free_from = test::killed_backup_leftover(out, "Anker ApS.kolbak", 2 << 20);
       },
       nothing, "",
       full_disk +
           "\nMappen rummer 2 skjulte filer på i alt 4 MB fra afbrudte sikkerhedskopieringer; de fjernes ved den "
           "første sikkerhedskopiering til mappen efter <time>.\n" +
           advice},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    Data_folder data;
    data.add_book("Anker ApS");
    const fs::path bager = data.add_book("Bager ApS");
    data.add_book("Cykler ApS");
    row.before(data, bager);
    const auto bager_before = tree(bager);
    const fs::path out = data.make_folder("auto");
    const std::set<std::string> out_before = names_in(out);
    const Backup_name_provider name_provider = [&](const Book_owner& owner) {
      if (owner.get_name() == "Anker ApS") row.during_anker(data, bager);
      return plain_name(owner);
    };
    // The backup disk has room for a few entries of the first book.
    test::Full_folder_file_system full(out, 20000);
    std::optional<Scoped_file_system> in_force;
    if (!row.error.empty()) in_force.emplace(full);
    std::vector<std::string> backed_up;
    std::vector<Book_not_backed_up> left_out;
    int calls = 0;
    std::string error;
    const auto lines = testing::captured_log(logging::severity_level::warning, [&] {
      error = error_of([&] {
        backup_changed_books(data.files, out, {}, name_provider, nullptr, [&] { ++calls; }, &backed_up, &left_out);
      });
    });
    in_force.reset();
    EXPECT_EQ(calls, 1);
    if (!row.error.empty()) {
      std::string expected = row.error;
      expected.replace(expected.find("<out>"), 5, out.string());
      if (const auto at = expected.find("<time>"); at != std::string::npos) expected.replace(at, 6, free_from);
      EXPECT_EQ(error, expected);
      EXPECT_TRUE(backed_up.empty());
      EXPECT_TRUE(left_out.empty());
      EXPECT_EQ(names_in(out), out_before);
      for (const char* name : {"Anker ApS", "Bager ApS", "Cykler ApS"}) EXPECT_EQ(data.stamp_of(name), "") << name;
      continue;
    }
    EXPECT_EQ(error, "(no error)");
    EXPECT_EQ(backed_up, (std::vector<std::string>{"Anker ApS", "Cykler ApS"}));
    EXPECT_EQ(names_in(out), (std::set<std::string>{"Anker ApS.kolbak", "Cykler ApS.kolbak"}));
    std::string reason = row.reason;
    for (auto at = reason.find("<B>"); at != std::string::npos; at = reason.find("<B>"))
      reason.replace(at, 3, bager.string());
    EXPECT_EQ(left_out, (std::vector<Book_not_backed_up>{{"Bager ApS", reason}}));
    bool logged = false;
    for (const auto& line : lines) logged = logged || line.text.starts_with("autoback of 'Bager ApS' skipped: ");
    EXPECT_TRUE(logged);
    if (!data.files.book_exists("Bager ApS")) continue;
    EXPECT_EQ(tree(bager), bager_before) << "left as it was, its old stamp too";
    // Backed up alone, the book is refused with the same reason.
    const Book_owner owner(data.files, "Bager ApS");
    try {
      backup_book(owner, data.base.path() / "alone.kolbak", nullptr, {}, true);
      ADD_FAILURE() << "no refusal";
    } catch (const Unsound_book& e) {
      EXPECT_EQ(e.what(), reason);
    } catch (const std::exception& e) {
      ADD_FAILURE() << "not refused as the book's own fault: " << e.what();
    }
    EXPECT_FALSE(fs::exists(data.base.path() / "alone.kolbak"));
    EXPECT_EQ(tree(bager), bager_before);
  }
}

TEST(AutomaticBackup, AFailureOfTheTargetStillEndsTheJob) {
  Data_folder data;
  data.add_book("Anker ApS");
  const fs::path bager = data.add_book("Bager ApS");
  data.add_book("Cykler ApS");
  data.add_book("Dåse ApS");
  write_bytes(bager / "kontoplan.csv", read_bytes(bager / "kontoplan.csv") + "x");
  const fs::path out = data.make_folder("auto");
  // The folder goes away when Cykler's turn comes.
  const Backup_name_provider gone_at_cykler = [&](const Book_owner& owner) {
    if (owner.get_name() == "Cykler ApS") fs::remove_all(out);
    return plain_name(owner);
  };
  std::vector<std::string> backed_up;
  std::vector<Book_not_backed_up> left_out;
  int calls = 0;
  std::vector<std::string> not_reached;
  const std::string error = error_of([&] {
    try {
      backup_changed_books(data.files, out, {}, gone_at_cykler, nullptr, [&] { ++calls; }, &backed_up, &left_out);
    } catch (const Automatic_backup_stopped& e) {
      not_reached = e.not_backed_up();
      throw;
    }
  });
  EXPECT_EQ(error, "Den automatiske sikkerhedskopiering stoppede ved regnskabet \"Cykler ApS\",\nda sikkerhedskopien "
                   "ikke kunne skrives:\nKunne ikke oprette filen \"" +
                       (out / "Cykler ApS.kolbak").string() +
                       "\":\nFilen eller mappen findes ikke\nKontrollér, at drevet er sat i, og at mappen findes, "
                       "eller vælg en anden mappe." +
                       told_at_exit);
  EXPECT_EQ(not_reached, (std::vector<std::string>{"Cykler ApS", "Dåse ApS"}));
  EXPECT_EQ(calls, 1);
  EXPECT_EQ(backed_up, (std::vector<std::string>{"Anker ApS"}));
  ASSERT_EQ(left_out.size(), 1u);
  EXPECT_EQ(left_out[0].name, "Bager ApS");
  EXPECT_TRUE(data.stamp_of("Cykler ApS").empty());
  EXPECT_TRUE(data.stamp_of("Dåse ApS").empty()) << "the books after the failure are not backed up";
}

// The data folder's index lock held by another running copy (a system
// backup holds it for its whole run), or its lock file unusable, keeps every
// book out: the run stops, tells the lock as the index's, names every book
// that was to be backed up and is not, and says that they are backed up at
// the next exit. A backup made before the stop stays. A backup folder that
// cannot be looked at is told as such, the lock held or not: the lock costs
// no more than the list of books, which then comes from the index as it
// stands.
TEST(AutomaticBackup, TheIndexLockStopsTheRunAndNamesTheBooksLeft) {
  const std::string next_exit =
      "\nRegnskaberne på computeren er uændrede, og de sikkerhedskopieres, næste gang Kolvaro lukkes.";
  const struct {
    const char* name;
    bool held;  // else its lock file becomes a folder while Anker is backed up
    std::string error;  // "<data>": the data folder, "<lock>": the index's lock file, "<out>": the backup folder
    std::vector<std::string> backed_up, not_reached;
    std::errc folder_look = {};  // how the look at the backup folder fails
  } rows[] = {
      {"held by another running copy, and the backup folder cannot be looked at", true,
       "Den automatiske sikkerhedskopiering kunne ikke begynde:\nMappen \"<out>\" kunne ikke læses:\nAdgang "
       "nægtet: du har ikke rettighed til det\nGiv dig selv adgang til mappen, eller vælg en anden mappe." +
           told_at_exit,
       {},
       {"Anker ApS", "Bager ApS", "Cykler ApS"},
       std::errc::permission_denied},
      {"held by another running copy from the start", true,
       "Den automatiske sikkerhedskopiering kunne ikke begynde:\nKolvaros datamappe\n\"<data>\"\ner i brug af en "
       "anden kørende Kolvaro (en systemsikkerhedskopiering eller en gendannelse af alt holder den, så længe den "
       "varer).\nPrøv igen, når den er færdig." +
           next_exit,
       {},
       {"Anker ApS", "Bager ApS", "Cykler ApS"}},
      {"its lock file unusable from the second book on", false,
       "Den automatiske sikkerhedskopiering stoppede ved regnskabet \"Bager ApS\":\nRegnskabsoversigtens låsefil "
       "\"<lock>\" kan ikke bruges:\nDet er en mappe, ikke en fil\nFjern det, der står i låsefilens sted (Kolvaro "
       "laver selv en ny låsefil), og prøv igen." +
           next_exit,
       {"Anker ApS"},
       {"Bager ApS", "Cykler ApS"}},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    Data_folder data;
    for (const char* name : {"Anker ApS", "Bager ApS", "Cykler ApS"}) data.add_small_book(name);
    data.add_book("Dåse ApS", "2024-03-01T10:00:00", "2024-03-02T10:00:00");  // backed up since its last change
    const fs::path lock = Sentinel::lock_file_path(data.files.get_index_file());
    std::optional<testing::Helper_process> other;
    if (row.held) {
      other.emplace([&] { return std::shared_ptr<Sentinel>(data.files.lock_index()); });
      ASSERT_TRUE(other->took());
    }
    const fs::path out = data.make_folder("auto");
    const Backup_name_provider name_provider = [&](const Book_owner& owner) {
      if (!row.held && owner.get_name() == "Anker ApS") fs::create_directory(lock);
      return plain_name(owner);
    };
    std::vector<std::string> backed_up;
    std::vector<Book_not_backed_up> left_out;
    std::vector<std::string> not_reached;
    Fault_injecting_file_system layer;
    layer.count_only_below(out);
    if (row.folder_look != std::errc{}) layer.fail_call(File_operation::status, 1, row.folder_look);
    const std::string error = error_of([&] {
      Scoped_file_system in_force(layer);
      try {
        backup_changed_books(data.files, out, {}, name_provider, nullptr, {}, &backed_up, &left_out);
      } catch (const Automatic_backup_stopped& e) {
        not_reached = e.not_backed_up();
        throw;
      }
    });
    std::string expected = row.error;
    if (const auto at = expected.find("<data>"); at != std::string::npos) expected.replace(at, 6, data.data.string());
    if (const auto at = expected.find("<lock>"); at != std::string::npos) expected.replace(at, 6, lock.string());
    if (const auto at = expected.find("<out>"); at != std::string::npos) expected.replace(at, 5, out.string());
    EXPECT_EQ(error, expected);
    EXPECT_EQ(not_reached, row.not_reached);
    EXPECT_EQ(backed_up, row.backed_up);
    EXPECT_TRUE(left_out.empty());
    other.reset();
    fs::remove(lock);
    for (const std::string& name : row.not_reached) EXPECT_EQ(data.stamp_of(name), "") << name;
    for (const std::string& name : row.backed_up) EXPECT_NE(data.stamp_of(name), "") << name;
  }
}

// A run reads the index once, however many books the data folder holds, so
// that its cost grows with the books and not with their square: each book's
// turn only looks whether the index is still the file read. Counted as the
// file layer's opens of index.csv.
TEST(AutomaticBackup, ARunReadsTheIndexOnceWhateverTheBooks) {
  std::map<int, int> opens;
  for (const int books : {2, 9}) {
    SCOPED_TRACE(books);
    Data_folder data;
    for (int b = 1; b <= books; ++b)
      data.add_book("Bog " + std::to_string(b), "2024-03-01T10:00:00", "2024-03-02T10:00:00");
    const fs::path out = data.make_folder("auto");
    Fault_injecting_file_system layer;
    layer.count_only_below(data.files.get_index_file());
    std::vector<std::string> backed_up;
    {
      Scoped_file_system in_force(layer);
      backup_changed_books(data.files, out, {"Bog 2"}, plain_name, nullptr, {}, &backed_up);
    }
    EXPECT_EQ(backed_up, (std::vector<std::string>{"Bog 2"}));
    opens[books] = layer.calls(File_operation::open_for_reading);
  }
  EXPECT_GT(opens[2], 0) << "the index is read through the file layer";
  EXPECT_EQ(opens[9], opens[2]);
}

// Every call of the file layer that a backup at exit makes fails in turn, on
// each side of it. On the book's side (Bager's folder read, listed, looked at
// or checked), with no access, a looping link and a disk error by turns,
// Bager is left out with a Danish reason that names its file, unchanged, and
// Anker and Cykler are backed up. The drive dies at that failure, so that
// every step that would put something back fails too: the first failure is
// still the one told, and Bager keeps its old stamp. A failure while the
// stamp is written, once Bager's archive is whole, leaves Bager backed up,
// with its old stamp or the one its archive carries. On the target's side
// (the backup folder: its looks for a free name, with no access, a name too
// long and a disk error by turns, and the archive's writing), the run stops
// at the book being written with a text that names the folder (a look that
// fails as one the folder could not be read by) or the archive, never a
// book's file, and says what to do; the older backup and
// the backups made before the stop are kept, nothing half written is left,
// and every book not backed up keeps its old stamp.
TEST(AutomaticBackup, EveryFailureIsSortedByWhereItHappened) {
  Data_folder data;
  const std::vector<std::string> books{"Anker ApS", "Bager ApS", "Cykler ApS"};
  for (const std::string& name : books) data.add_small_book(name);
  const fs::path bager = data.folder_of("Bager ApS");
  const fs::path out = data.make_folder("auto");
  write_bytes(out / "older.kolbak", "an older backup");
  std::map<std::string, std::map<std::string, std::string>> before;
  for (const std::string& name : books) before[name] = tree(data.folder_of(name));
  const auto stamp_before = data.stamp_of("Bager ApS");
  // The book's files, without the second names of old content that a failed
  // folder synchronisation may leave beside them (no book file, and no
  // backup packs them).
  const auto book_files = [&](const std::string& name) {
    auto files = tree(data.folder_of(name));
    std::erase_if(files, [](const auto& file) { return is_temporary_name(fs::path(file.first).filename().native()); });
    return files;
  };
  // Each round starts from the same books and the same backup folder.
  const auto start_over = [&] {
    for (const std::string& name : books) {
      for (const auto& [file, content] : tree(data.folder_of(name)))
        if (!before[name].contains(file)) fs::remove(data.folder_of(name) / file);
      for (const char* file : {"stamdata.csv", "stamdata.csv.checksum"})
        write_bytes(data.folder_of(name) / file, before[name].at(file));
    }
    for (const auto& entry : fs::directory_iterator(out))
      if (entry.path().filename() != "older.kolbak") fs::remove(entry.path());
  };
  struct Result {
    std::string error = "(no error)";
    std::vector<std::string> backed_up;
    std::vector<Book_not_backed_up> left_out;
    std::vector<std::string> not_reached;
  };
  // Durability cannot be seen from inside a test: the syncs are counted and
  // fail where asked, but wait for no disk.
  Unsynced_file_system unsynced(real_file_system());
  Fault_injecting_file_system layer(unsynced);
  test::Dying_drive dying(layer, bager, [&] { return layer.failed(); });
  const auto run = [&](const fs::path& side, File_operation operation, int n, std::errc error) {
    start_over();
    Result result;
    Scoped_file_system in_force(dying);
    layer.reset();
    layer.count_only_below(side);
    if (n > 0) layer.fail_call(operation, n, error);
    try {
      backup_changed_books(data.files, out, {}, plain_name, nullptr, {}, &result.backed_up, &result.left_out);
    } catch (const Automatic_backup_stopped& e) {
      result.error = e.what();
      result.not_reached = e.not_backed_up();
    } catch (const std::exception& e) {
      result.error = std::string("not a stop: ") + e.what();
    }
    return result;
  };
  const File_operation operations[] = {
      File_operation::open_for_reading, File_operation::read,   File_operation::status, File_operation::list_folder,
      File_operation::resolve,          File_operation::open,   File_operation::write,  File_operation::close,
      File_operation::sync,             File_operation::rename, File_operation::link,   File_operation::remove,
      File_operation::sync_folder,      File_operation::sync_files};

  // A failure of the system, with the reason the user reads.
  struct Failure_told {
    std::errc error;
    const char* reason;
    const char* advice;  // for a failure of the target
  };
  // The book's side.
  const Failure_told book_failures[] = {
      {std::errc::permission_denied, "Adgang nægtet: du har ikke rettighed til det", ""},
      {std::errc::too_many_symbolic_link_levels, "Stien har for mange genveje (links) i træk", ""},
      {std::errc::io_error, "Fejl under læsning eller skrivning på drevet", ""},
  };
  // The calls a run without a failure makes, by operation, and of those
  // the ones made before Bager's archive got its name.
  std::map<File_operation, int> before_bagers_archive;
  const auto clean_calls = [&](const fs::path& side) {
    dying.after_rename = [&](const fs::path& to) {
      if (to == out / "Bager ApS.kolbak")
        for (const File_operation operation : operations) before_bagers_archive[operation] = layer.calls(operation);
    };
    run(side, File_operation::open, 0, {});
    dying.after_rename = {};
    std::map<File_operation, int> calls;
    for (const File_operation operation : operations) calls[operation] = layer.calls(operation);
    return calls;
  };
  int book_calls = 0;
  int put_back_refused = 0;
  const std::map<File_operation, int> book_side = clean_calls(bager);
  for (const File_operation operation :
       {File_operation::open, File_operation::write, File_operation::close, File_operation::sync,
        File_operation::rename, File_operation::link, File_operation::remove, File_operation::sync_folder,
        File_operation::sync_files}) {
    EXPECT_EQ(before_bagers_archive.at(operation), 0)
        << operation_name(operation) << ": nothing is written into the book before its archive stands";
  }
  EXPECT_GT(book_side.at(File_operation::rename), 0) << "the stamp is written after it";
  for (const File_operation operation : operations) {
    for (int n = 1; n <= book_side.at(operation); ++n) {
      const auto& [error, reason, advice] = book_failures[book_calls++ % std::size(book_failures)];
      const int refused_before = dying.refused();
      const Result result = run(bager, operation, n, error);
      SCOPED_TRACE(std::string(operation_name(operation)) + " #" + std::to_string(n) + " (" + reason + ")");
      ASSERT_TRUE(layer.failed());
      const int refused = dying.refused() - refused_before;
      EXPECT_EQ(result.error, "(no error)");
      if (n > before_bagers_archive.at(operation)) {
        // Only the stamp is written into the book (and looked at as it is
        // put in place), once its archive is whole and has its name: the
        // backup stands, and the book says so only where the new stamp got
        // in place.
        EXPECT_EQ(result.backed_up, books);
        EXPECT_TRUE(result.left_out.empty());
        std::string packed_stamdata;
        for (const auto& entry : test::read_archive(out / "Bager ApS.kolbak").entries)
          if (entry.name == "stamdata.csv") packed_stamdata = entry.data;
        // A drive that died in the middle of putting the stamp in place
        // leaves a record of it, which the next opening of the book
        // completes: the book is then whole, with its old stamp or the new.
        complete_interrupted_replacements(bager);
        const std::string stamp = data.stamp_of("Bager ApS");
        if (stamp == stamp_before)
          EXPECT_EQ(book_files("Bager ApS"), before["Bager ApS"]);
        else
          EXPECT_NE(packed_stamdata.find("\"Senest sikkerhedskopieret\";\"" + stamp + "\""), std::string::npos)
              << "the stamp written is the archive's";
        EXPECT_TRUE(validate_fingerprint(bager / "stamdata.csv", false));
        continue;
      }
      EXPECT_EQ(result.backed_up, (std::vector<std::string>{"Anker ApS", "Cykler ApS"}));
      EXPECT_EQ(names_in(out), (std::set<std::string>{"older.kolbak", "Anker ApS.kolbak", "Cykler ApS.kolbak"}));
      ASSERT_EQ(result.left_out.size(), 1u);
      const std::string& why = result.left_out[0].reason;
      EXPECT_EQ(result.left_out[0].name, "Bager ApS");
      // Danish, the system's reason, and the book's file. A listed file that
      // will not open for a looping link without following links has become
      // a link since it was listed, and is told so.
      const bool became_a_link = operation == File_operation::open_for_reading &&
                                 error == std::errc::too_many_symbolic_link_levels &&
                                 why.ends_with("\" blev ændret under tilføjelse til arkiv");
      EXPECT_TRUE(why.find(reason) != std::string::npos || became_a_link) << why;
      EXPECT_NE(why.find(bager.string()), std::string::npos) << why;
      EXPECT_EQ(why.find("skrivning af metadata"), std::string::npos) << "the first failure, not a later one: " << why;
      EXPECT_EQ(book_files("Bager ApS"), before["Bager ApS"]) << "left as it was, its old stamp too";
      EXPECT_EQ(data.stamp_of("Bager ApS"), stamp_before);
      put_back_refused += refused;
    }
  }
  EXPECT_GT(book_calls, 50) << "the book's reading goes through the file layer";
  EXPECT_EQ(put_back_refused, 0) << "nothing is put back: nothing was written before the archive stood";

  // The target's side. Its looks fail as a folder without access, a path
  // without room for a name and a failing drive do; its writes as a full,
  // write-protected or failing drive, or one whose file system holds no
  // file that large (a FAT32 stick, at 4 GiB).
  const Failure_told look_failures[] = {
      {std::errc::permission_denied, "Adgang nægtet: du har ikke rettighed til det",
       "Giv dig selv adgang til mappen, eller vælg en anden mappe."},
      {std::errc::filename_too_long, "Navnet er for langt", "Vælg en mappe med en kortere sti."},
      {std::errc::io_error, "Fejl under læsning eller skrivning på drevet",
       "Kontrollér drevet, eller vælg en anden mappe."},
  };
  const Failure_told write_failures[] = {
      {std::errc::no_space_on_device, "Der er ikke mere plads på disken",
       "Gør plads på drevet, eller vælg en anden mappe."},
      {std::errc::read_only_file_system, "Drevet er skrivebeskyttet",
       "Fjern drevets skrivebeskyttelse, eller vælg en anden mappe."},
      {std::errc::io_error, "Fejl under læsning eller skrivning på drevet",
       "Kontrollér drevet, eller vælg en anden mappe."},
      {std::errc::file_too_large, "Filen er for stor til drevets filsystem",
       "Vælg en mappe på et drev med et filsystem, der kan rumme store filer (fx exFAT, NTFS eller ext4); et drev "
       "med FAT32 kan ikke rumme filer på 4 GB eller mere."},
  };
  int target_calls = 0;
  int looks = 0;
  const std::map<File_operation, int> target_side = clean_calls(out);
  EXPECT_GE(target_side.at(File_operation::status), 1 + static_cast<int>(books.size()))
      << "the folder and every free name are looked at through the file layer";
  EXPECT_EQ(target_side.at(File_operation::list_folder), 1) << "the folder is cleared of leftovers once, not per book";
  for (const File_operation operation : operations) {
    for (int n = 1; n <= target_side.at(operation); ++n) {
      const auto& [error, reason, advice] = operation == File_operation::status
                                                 ? look_failures[looks++ % std::size(look_failures)]
                                                 : write_failures[target_calls++ % std::size(write_failures)];
      const Result result = run(out, operation, n, error);
      SCOPED_TRACE(std::string(operation_name(operation)) + " #" + std::to_string(n) + " (" + reason + ")");
      ASSERT_TRUE(layer.failed());
      if (operation == File_operation::list_folder) {
        // The folder's one listing is the look for what killed backups left
        // there: its failure is logged, and the backup goes on.
        EXPECT_EQ(result.error, "(no error)");
        EXPECT_EQ(result.backed_up, books);
        continue;
      }
      ASSERT_FALSE(result.not_reached.empty()) << result.error;
      const std::string& at = result.not_reached.front();
      const auto stopped = std::find(books.begin(), books.end(), at);
      ASSERT_NE(stopped, books.end());
      const std::vector<std::string> done(books.begin(), stopped);
      EXPECT_EQ(result.not_reached, std::vector<std::string>(stopped, books.end()));
      EXPECT_EQ(result.backed_up, done);
      EXPECT_TRUE(result.left_out.empty());
      // The folder or the archive, with the system's reason and what to do,
      // and no file of a book.
      const std::string why = ":\n" + std::string(reason) + "\n" + advice + told_at_exit;
      const std::string folder = "\"" + out.string() + "\"";
      const std::string archive = "\"" + (out / (at + ".kolbak")).string() + "\"" + why;
      const std::string head = "Den automatiske sikkerhedskopiering stoppede ved regnskabet \"" + at +
                               "\",\nda sikkerhedskopien ikke kunne skrives:\n";
      EXPECT_THAT(result.error,
                  ::testing::AnyOf("Den automatiske sikkerhedskopiering kunne ikke begynde:\nMappen " + folder +
                                       " kunne ikke læses" + why,
                                   head + "Mappen " + folder + " kunne ikke læses" + why,
                                   head + "Kunne ikke oprette filen " + archive,
                                   head + "Fejl under skrivning af arkivet " + archive,
                                   head + "Fejl under behandling af filen " + archive));
      std::set<std::string> kept{"older.kolbak"};
      for (const std::string& name : done) kept.insert(name + ".kolbak");
      EXPECT_EQ(names_in(out), kept) << "nothing half written";
      EXPECT_EQ(read_bytes(out / "older.kolbak"), "an older backup");
      for (auto it = stopped; it != books.end(); ++it)
        EXPECT_EQ(book_files(*it), before[*it]) << *it << ": its old stamp kept";
    }
  }
  EXPECT_GT(target_calls, 10);
}

// A backup folder that answers every look as taken (a file system that
// reports every name, or a folder that holds every numbered name) ends the
// run all the same: at the bound of numbered names, as a stop naming the
// folder, or at once when the user cancels while the names are tried.
TEST(AutomaticBackup, AFolderThatTakesEveryNameEndsTheRun) {
  Data_folder data;
  data.add_small_book("Anker ApS");
  const fs::path out = data.make_folder("auto");
  // Every name in the folder is taken; past 20,000 looks it gives way, so
  // that a search without end shows as a failed check, not as a test that
  // never ends.
  class Every_name_taken final : public Reading_passed_on {
   public:
    Every_name_taken(const fs::path& folder, Cancel_flag& cancel, int cancel_at)
        : Reading_passed_on(real_file_system()), folder_(folder), cancel_(cancel), cancel_at_(cancel_at) {}
    int status(const fs::path& path, struct stat& result, bool follow) override {
      if (path.parent_path() == folder_ && ++looks_ <= 20'000) {
        if (looks_ == cancel_at_) cancel_ = true;
        result = {};
        result.st_mode = S_IFREG | 0644;
        return 0;
      }
      return real_file_system().status(path, result, follow);
    }
    std::unique_ptr<Writable_file> open_for_writing(const fs::path& path) override {
      return real_file_system().open_for_writing(path);
    }
    std::unique_ptr<Writable_file> open_for_appending(const fs::path& path) override {
      return real_file_system().open_for_appending(path);
    }
    void rename(const fs::path& from, const fs::path& to) override { real_file_system().rename(from, to); }
    void link(const fs::path& existing, const fs::path& new_name) override {
      real_file_system().link(existing, new_name);
    }
    void remove(const fs::path& path) override { real_file_system().remove(path); }
    void sync_folder(const fs::path&) override {}
    void sync_files(std::span<const fs::path>, std::span<const fs::path>) override {}
    int looks() const { return looks_; }

   private:
    fs::path folder_;
    Cancel_flag& cancel_;
    int cancel_at_;
    int looks_ = 0;
  };
  const struct {
    const char* name;
    int cancel_at;
    std::string error;
  } rows[] = {
      {"every numbered name taken", 0,
       "Den automatiske sikkerhedskopiering stoppede ved regnskabet \"Anker ApS\",\nda sikkerhedskopien ikke kunne "
       "skrives:\nDer er ikke flere ledige navne til sikkerhedskopien i mappen \"" +
           out.string() + "\"\nRyd op i mappen, eller vælg en anden mappe." + told_at_exit},
      {"cancelled while the names are tried", 50, "afbrudt af bruger"},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    Cancel_flag cancel{false};
    Every_name_taken taken(out, cancel, row.cancel_at);
    std::vector<std::string> backed_up{"x"};
    std::string error;
    {
      Scoped_file_system in_force(taken);
      error = error_of([&] { backup_changed_books(data.files, out, {}, plain_name, &cancel, {}, &backed_up); });
    }
    EXPECT_EQ(error, row.error);
    EXPECT_LT(taken.looks(), 20'000);
    EXPECT_TRUE(backed_up.empty());
    EXPECT_TRUE(fs::is_empty(out));
    EXPECT_TRUE(data.stamp_of("Anker ApS").empty());
  }
}

// Books whose names sanitise alike, backed up in the same second, and a file
// already in the folder: no backup replaces another.
TEST(AutomaticBackup, NamesThatSanitiseAlikeGetDistinctFiles) {
  Data_folder data;
  data.add_book("A/B");
  data.add_book("A:B");
  data.add_book("AB");
  const fs::path out = data.make_folder("auto");
  const Simple_date_time second(2024, 3, 5, 9, 7, 2);
  write_bytes(out / "20240305T090702 - AB.kolbak", "an earlier backup");
  const Backup_name_provider same_second = [&](const Book_owner& owner) {
    return automatic_backup_file_name(owner.get_name(), second, ".kolbak");
  };
  std::vector<std::string> backed_up;
  backup_changed_books(data.files, out, {}, same_second, nullptr, {}, &backed_up);
  EXPECT_EQ(backed_up.size(), 3u);
  EXPECT_EQ(names_in(out), (std::set<std::string>{"20240305T090702 - AB.kolbak", "20240305T090702 - AB (1).kolbak",
                                                 "20240305T090702 - AB (2).kolbak",
                                                 "20240305T090702 - AB (3).kolbak"}));
  EXPECT_EQ(read_bytes(out / "20240305T090702 - AB.kolbak"), "an earlier backup");
  // Each book's archive is its own.
  std::set<std::string> books;
  for (int n = 1; n <= 3; ++n) {
    const auto archive = test::read_archive(out / ("20240305T090702 - AB (" + std::to_string(n) + ").kolbak"));
    for (const auto& entry : archive.entries)
      if (entry.name == "kontoplan.csv") books.insert(entry.data);
  }
  EXPECT_EQ(books.size(), 3u);
}

TEST(AutomaticBackup, FileNameForm) {
  const struct {
    const char* name;
    const char* book;
    const char* expected;
  } cases[] = {
      {"plain", "Bager ApS 2024", "20240305T090702 - Bager ApS 2024.kolbak"},
      {"Danish letters kept", "Ørnens Æbler", "20240305T090702 - Ørnens Æbler.kolbak"},
      {"unsafe characters dropped", "A/B:C*D?\"E<F>|G\\", "20240305T090702 - ABCDEFG.kolbak"},
      {"cut to 100 bytes", "æææææææææææææææææææææææææææææææææææææææææææææææææææææææææææææ",
       "20240305T090702 - ææææææææææææææææææææææææææææææææææææææææææææææææææ.kolbak"},
      {"nothing left of the name", "///", "20240305T090702 - .kolbak"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(automatic_backup_file_name(c.book, Simple_date_time(2024, 3, 5, 9, 7, 2), ".kolbak").string(),
              c.expected);
  }
}

}  // namespace
}  // namespace sarnik
