// The installation folder check: each item missing in turn stops the start
// with its own text, in the fixed order; the Resources fallback; the data
// folder made only after every check passed.
#include <gtest/gtest.h>
#include <unistd.h>

#include "kolvaro_engine/installation_files.hpp"
#include "support/temp_folder.hpp"

namespace sarnik {
namespace {

using testing::read_bytes;
using testing::Temp_folder;
using testing::write_bytes;

// Both users of this path copy it into a scratch folder first, since the tests then delete and
// replace items in it. KOLVARO_FIXTURES has to be a string literal, because it is joined to the
// rest of the path by literal concatenation.
const std::filesystem::path complete = KOLVARO_FIXTURES "/installation/complete";

// Success comes back as the text "(no error)", so one EXPECT_EQ covers both outcomes and prints
// the unexpected message when they differ. Only exceptions derived from std::exception are turned
// into text; others pass through and fail the test.
std::string error_of(const std::function<void()>& action) {
  try {
    action();
  } catch (const std::exception& e) {
    return e.what();
  }
  return "(no error)";
}

// A copy of the complete fixture as <scratch>/bin, the program's folder.
std::filesystem::path install_copy(const Temp_folder& scratch) {
  const auto bin = scratch / "bin";
  std::filesystem::copy(complete, bin, std::filesystem::copy_options::recursive);
  return bin;
}

TEST(InstallationFiles, CompleteInstallation) {
  Temp_folder scratch;
  const auto bin = install_copy(scratch);
  const auto data = scratch / "data";
  // The installation folder is taken from the program path by dropping its last part, so every
  // getter below is expected under bin. The last two arguments come back unchanged as the about
  // text and the short version.
  const Kolvaro_installation_files files(bin / "kolvaro", data, "om\n", "v");
  EXPECT_EQ(files.get_help_folder(), bin / "help");
  EXPECT_EQ(files.get_help_file(), bin / "help" / "Kolvaro.html");
  EXPECT_EQ(files.get_charts_folder(), bin / "kontoplaner");
  EXPECT_EQ(files.get_vat_codes_file(), bin / "momskoder.csv");
  EXPECT_EQ(files.get_terms_file(), bin / "betingelser.txt");
  EXPECT_EQ(files.get_notices_file(), bin / "tredjepartslicenser.txt");
  EXPECT_EQ(files.get_version_history_file(), bin / "versionshistorik.txt");
  EXPECT_EQ(files.get_invoice_template_folder(), bin / "fakturaskabelon");
  EXPECT_EQ(files.get_erst_chart_file(), bin / "ERST_kontoplan.csv");
  EXPECT_EQ(files.get_user_file_dir(), data);
  EXPECT_EQ(files.get_about_text(), "om\n");
  EXPECT_EQ(files.get_short_version(), "v");
  EXPECT_TRUE(std::filesystem::is_directory(data)) << "a missing data folder is made";

  // An existing data folder is left as it is; missing parents are made.
  write_bytes(data / "index.csv", "keep");
  Kolvaro_installation_files again(bin / "kolvaro", data, "om\n", "v");
  EXPECT_EQ(read_bytes(data / "index.csv"), "keep");
  // Four levels are missing here, from home down to Kolvaro, so making only the last one would not
  // be enough.
  Kolvaro_installation_files deeper(bin / "kolvaro", scratch / "home" / ".local" / "share" / "Kolvaro", "", "");
  EXPECT_TRUE(std::filesystem::is_directory(scratch / "home" / ".local" / "share" / "Kolvaro"));

  // A program path relative to the working folder is made absolute.
  const auto working = std::filesystem::current_path();
  // The working folder belongs to the whole process, so it is put back before the expectation is
  // evaluated. error_of turns a failed start into text, which lets the restoring line run in that
  // case too.
  std::filesystem::current_path(scratch.path());
  const std::string relative = error_of([&] { Kolvaro_installation_files(std::filesystem::path("bin") / "kolvaro", data, "", ""); });
  std::filesystem::current_path(working);
  EXPECT_EQ(relative, "(no error)");
}

// A fresh copy for each case means that exactly one item, or one folder with its contents, is gone
// at a time.
TEST(InstallationFiles, EachMissingItemGivesItsOwnText) {
  struct Case {
    const char* removed;  // relative to the installation folder
    const char* reported;
    // Chooses the first word of the expected text: "Mappen" for a folder, "Filen" for a file.
    bool folder;
  };
  // Removing help also removes help/Kolvaro.html, yet the folder is the item reported, so a folder
  // has to be checked before the files in it. The same holds for fakturaskabelon and its six
  // texts.
  const Case cases[] = {
      {"help", "help", true},
      {"help/Kolvaro.html", "help/Kolvaro.html", false},
      {"kontoplaner", "kontoplaner", true},
      {"momskoder.csv", "momskoder.csv", false},
      {"betingelser.txt", "betingelser.txt", false},
      {"tredjepartslicenser.txt", "tredjepartslicenser.txt", false},
      {"versionshistorik.txt", "versionshistorik.txt", false},
      {"fakturaskabelon", "fakturaskabelon", true},
      {"fakturaskabelon/toptekst.txt", "fakturaskabelon/toptekst.txt", false},
      {"fakturaskabelon/adresse.txt", "fakturaskabelon/adresse.txt", false},
      {"fakturaskabelon/udsteder.txt", "fakturaskabelon/udsteder.txt", false},
      {"fakturaskabelon/betaling_overf.txt", "fakturaskabelon/betaling_overf.txt", false},
      {"fakturaskabelon/betaling_fik.txt", "fakturaskabelon/betaling_fik.txt", false},
      {"fakturaskabelon/bundtekst.txt", "fakturaskabelon/bundtekst.txt", false},
      {"ERST_kontoplan.csv", "ERST_kontoplan.csv", false},
  };
  for (const Case& c : cases) {
    Temp_folder scratch;
    const auto bin = install_copy(scratch);
    // remove_all handles single files and filled folders alike. It accepts a path that does not
    // exist, so a misspelt entry would show up below as "(no error)" instead of the expected text.
    std::filesystem::remove_all(bin / c.removed);
    const std::string expected =
        std::string(c.folder ? "Mappen '" : "Filen '") + (bin / c.reported).string() + "' blev ikke fundet";
    EXPECT_EQ(error_of([&] { Kolvaro_installation_files(bin / "kolvaro", scratch / "data", "", ""); }), expected)
        << c.removed;
    EXPECT_FALSE(std::filesystem::exists(scratch / "data")) << c.removed << ": a broken installation makes no data folder";
  }
}

// The first two cases put the wrong kind of item under a right name, which is reported as not
// found, worded after the kind that was wanted. The other two remove several items at once, and
// the one checked first must be named.
TEST(InstallationFiles, WrongKindsAndOrder) {
  struct Case {
    const char* name;
    std::function<void(const std::filesystem::path& bin)> damage;
    std::string reported;  // relative to the installation folder
    bool folder;
  };
  const Case cases[] = {
      {"a folder named momskoder.csv",
       [](const auto& bin) {
         // The file must go first, since the folder takes over its name.
         std::filesystem::remove(bin / "momskoder.csv");
         std::filesystem::create_directory(bin / "momskoder.csv");
       },
       "momskoder.csv", false},
      {"a file named kontoplaner",
       [](const auto& bin) {
         std::filesystem::remove_all(bin / "kontoplaner");
         write_bytes(bin / "kontoplaner", "x");
       },
       "kontoplaner", true},
      {"versionshistorik.txt and later items missing",
       [](const auto& bin) {
         // Three items are missing, but only versionshistorik.txt is named, so its check comes
         // before those of toptekst.txt and ERST_kontoplan.csv.
         std::filesystem::remove(bin / "versionshistorik.txt");
         std::filesystem::remove(bin / "ERST_kontoplan.csv");
         std::filesystem::remove(bin / "fakturaskabelon" / "toptekst.txt");
       },
       "versionshistorik.txt", false},
      {"betaling_fik.txt and bundtekst.txt missing",
       [](const auto& bin) {
         // Within fakturaskabelon the files have a fixed order too: betaling_fik.txt is reported
         // ahead of bundtekst.txt.
         std::filesystem::remove(bin / "fakturaskabelon" / "betaling_fik.txt");
         std::filesystem::remove(bin / "fakturaskabelon" / "bundtekst.txt");
       },
       "fakturaskabelon/betaling_fik.txt", false},
  };
  for (const Case& c : cases) {
    Temp_folder scratch;
    const auto bin = install_copy(scratch);
    c.damage(bin);
    const std::string expected =
        std::string(c.folder ? "Mappen '" : "Filen '") + (bin / c.reported).string() + "' blev ikke fundet";
    EXPECT_EQ(error_of([&] { Kolvaro_installation_files(bin / "kolvaro", scratch / "data", "", ""); }), expected)
        << c.name;
  }

}

// A data folder that cannot be made or written to is told in plain Danish,
// naming it, with what to do; nothing is left in it. /proc/self stands for a
// folder nobody may write in, root included (a read-only mount would do the
// same); a folder without write permission counts only for a user that is
// not root.
TEST(InstallationFiles, DataFolderThatCannotBeMadeOrWritten) {
  // The shared end of each message. It starts with the full stop that closes the sentence giving
  // the reason, so the cases append it directly after that reason.
  const std::string advice =
      ".\n\nRet mappens rettigheder, så du kan skrive i den, eller sæt miljøvariablen APPDATA eller "
      "XDG_DATA_HOME til en mappe, du kan skrive i (Kolvaro bruger da mappen Kolvaro i den).";
  Temp_folder scratch;
  const auto bin = install_copy(scratch);
  write_bytes(scratch / "en fil", "a file");
  std::filesystem::create_directory(scratch / "låst");
  // Read and execute rights let the owner list and enter the folder but not create anything in it.
  std::filesystem::permissions(scratch / "låst",
                               std::filesystem::perms::owner_read | std::filesystem::perms::owner_exec);
  struct Case {
    const char* name;
    std::filesystem::path folder;
    std::string text;
  };
  // A vector rather than an array, because one more case may be added at run time. The /proc/self
  // text stops before the reason, leaving the system's own wording open; the other texts include
  // the advice and so cover the whole message.
  std::vector<Case> cases = {
      {"a file in its place", scratch / "en fil",
       "Kolvaros datamappe\n\"" + (scratch / "en fil").string() +
           "\"\nkan ikke oprettes: Der findes allerede en fil eller mappe med det navn" + advice},
      {"below a file", scratch / "en fil" / "Kolvaro",
       "Kolvaros datamappe\n\"" + (scratch / "en fil" / "Kolvaro").string() +
           "\"\nkan ikke oprettes: En del af stien er ikke en mappe" + advice},
      {"a folder nobody may write in", "/proc/self",
       "Kolvaros datamappe\n\"/proc/self\"\nkan ikke skrives i: "},
  };
  // Root is not held back by permission bits, so for root the folder would be writable and no
  // error would come.
  if (::geteuid() != 0)
    cases.push_back({"a folder without write permission", scratch / "låst",
                     "Kolvaros datamappe\n\"" + (scratch / "låst").string() +
                         "\"\nkan ikke skrives i: Adgang nægtet: du har ikke rettighed til det" + advice});
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    try {
      // The installation in bin is intact, so the start gets past the item checks and reaches the
      // data folder.
      Kolvaro_installation_files(bin / "kolvaro", c.folder, "", "");
      // ADD_FAILURE does not leave the function, so the remaining cases still run.
      ADD_FAILURE() << "no error";
    } catch (const Data_folder_unwritable& e) {
      EXPECT_TRUE(std::string(e.what()).starts_with(c.text)) << e.what();
      EXPECT_TRUE(std::string(e.what()).ends_with(advice)) << e.what();
    }
  }
  // The folder kept its read right, so it can be listed here. For a user other than root this
  // shows that the refused attempt left no file behind.
  EXPECT_TRUE(std::filesystem::is_empty(scratch / "låst"));
  std::filesystem::permissions(scratch / "låst", std::filesystem::perms::owner_all);
}

TEST(InstallationFiles, ResourcesBesideTheProgramFolder) {
  Temp_folder scratch;
  std::filesystem::create_directory(scratch / "MacOS");
  std::filesystem::copy(complete, scratch / "Resources", std::filesystem::copy_options::recursive);
  const Kolvaro_installation_files files(scratch / "MacOS" / "kolvaro", scratch / "data", "", "");
  // Paths are compared by their parts, not by the folder they lead to. The ".." is kept in the
  // result, so the expected path must spell it out as well; scratch / "Resources" would compare
  // unequal.
  EXPECT_EQ(files.get_installation_folder(), scratch / "MacOS" / ".." / "Resources");
  EXPECT_EQ(files.get_erst_chart_file(), scratch / "MacOS" / ".." / "Resources" / "ERST_kontoplan.csv");

  // Without the notices file in Resources the program's own folder stays.
  std::filesystem::remove(scratch / "Resources" / "tredjepartslicenser.txt");
  // MacOS is empty, so the first check, the one for help, fails there. Resources still has its
  // help folder, so the path in the message shows which of the two folders was used.
  EXPECT_EQ(error_of([&] { Kolvaro_installation_files(scratch / "MacOS" / "kolvaro", scratch / "data", "", ""); }),
            "Mappen '" + (scratch / "MacOS" / "help").string() + "' blev ikke fundet");
}

// A path of the wanted kind is returned as given, and anything else throws the same text as the
// installation check. A folder asked for as a file counts as not found.
TEST(InstallationFiles, RequireExistingPath) {
  Temp_folder scratch;
  std::filesystem::create_directory(scratch / "mappe");
  write_bytes(scratch / "fil", "x");
  EXPECT_EQ(require_existing_path(scratch / "mappe", Path_kind::folder), scratch / "mappe");
  EXPECT_EQ(require_existing_path(scratch / "fil", Path_kind::file), scratch / "fil");
  // A path below a regular file must give the ordinary not-found text, not a file system error.
  EXPECT_EQ(error_of([&] { require_existing_path(scratch / "fil" / "under", Path_kind::file); }),
            "Filen '" + (scratch / "fil" / "under").string() + "' blev ikke fundet");
  EXPECT_EQ(error_of([&] { require_existing_path(scratch / "mappe", Path_kind::file); }),
            "Filen '" + (scratch / "mappe").string() + "' blev ikke fundet");
  // The argument "kolvaro" differs from the name of the test program, so the result can only match
  // if the argument is not simply handed back.
  EXPECT_EQ(running_program_path("kolvaro").filename(), std::filesystem::path(KOLVARO_BINARY_DIR "/tests/engine_tests").filename())
      << "the running file, not a bare argument";
}

// The installation content the program ships passes the same checks.
TEST(InstallationFiles, ShippedInstallationIsComplete) {
  const std::filesystem::path shipped = KOLVARO_SOURCE_DIR "/installation";
  Temp_folder scratch;
  // The data folder lies in scratch, so the start makes no folder in the source tree.
  EXPECT_EQ(error_of([&] { Kolvaro_installation_files(shipped / "kolvaro", scratch / "data", "", ""); }), "(no error)");
}

}  // namespace
}  // namespace sarnik
