// Book folders: creating, opening, saving and restoring in a scratch data
// folder; reading with each file damaged; file versions; states, dates and
// name; failures injected at every file-layer call and a writer killed at
// every file step, after which the book opens in its old or its new state.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <functional>
#include <memory>
#include <optional>
#include <set>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include "foundation/checksummed_file.hpp"
#include "foundation/fault_injection.hpp"
#include "foundation/file_system.hpp"
#include "foundation/sentinel.hpp"
#include "foundation/utf_convert.hpp"
#include "kolvaro_engine/book.hpp"
#include "kolvaro_engine/book_fixture.hpp"
#include "kolvaro_engine/killing_file_system.hpp"
#include "kolvaro_engine/book_owner.hpp"
#include "kolvaro_engine/helper_process.hpp"
#include "kolvaro_engine/stored_book_fixture.hpp"
#include "kolvaro_engine/user_files.hpp"
#include "kolvaro_engine/voucher_fixture.hpp"
#include "support/captured_log.hpp"
#include "support/pipe_watch.hpp"
#include "support/temp_folder.hpp"

namespace sarnik {
namespace {

namespace fs = std::filesystem;
using testing::Killing_file_system;
using testing::Helper_process;
using testing::read_bytes;
using testing::Temp_folder;
using testing::write_bytes;

std::string error_of(const std::function<void()>& action) {
  try {
    action();
  } catch (const std::exception& e) {
    return e.what();
  }
  return "(no error)";
}

std::string utf8(const fs::path& path) {
  const std::u8string text = path.u8string();
  return std::string(text.begin(), text.end());
}

Layout small_chart(bool with_debtor_account = true) {
  Layout layout;
  layout.add_account(test::test_account(1000, "Salg", Account_type::income));
  layout.add_account(test::test_account(5000, "Bankkonto", Account_type::asset, "", 0, "bank"));
  if (with_debtor_account) layout.add_account(test::test_account(5100, "Debitorer", Account_type::asset, "", 0, "&deb"));
  layout.add_account(test::test_account(6000, "Gæld", Account_type::liability, ""));
  return layout;
}

Daybook_entry line(const std::string& voucher, const std::string& text) {
  return Daybook_entry{voucher, "2024-03-01", text, "5000", "", "100,00", "", "1000"};
}

const std::vector<std::string> book_files = {
    "stamdata.csv",  "slægtslinje.csv", "kontoplan.csv",  "momskoder.csv",
    "kassekladde.csv", "posteringer.csv", "bogførte_kladdeposter.csv", "efterposteringer.csv",
    "kunder.csv",    "varer.csv",       "fakturaer.csv",  "firma.csv"};

struct Data_folder {
  Temp_folder folder;
  Kolvaro_user_files files{folder.path(), "Kolvaro version 1.0.22\n", "v1.0.22"};
  General_settings general;
  Temporary_settings temporary;

  Book create(const std::string& name, bool debtor = false) {
    Vat_codes codes;
    test::add_vat_spec(codes, "S", "6000", 25.0f, 1.0f);
    Debtor_accounting_data debtor_data;
    debtor_data.used = debtor;
    if (debtor) debtor_data.next_invoice_number = Invoice_number(12);
    return Book::create_new_book(files, general, temporary, name, Simple_date(2024, 1, 1), Simple_date(2024, 12, 31),
                                 small_chart(), codes, {line("1", "Første")}, Customers{}, {}, Invoices{},
                                 debtor_data, {{"respit", "8"}, {"firmanavn", "Firma ApS"}, {"cvr", "12345678"}});
  }
  Book open(const std::string& name) { return Book::open_existing_book(files, general, temporary, name); }
  fs::path folder_of(const std::string& name) { return files.get_book_folder(name); }
  std::vector<std::string> book_names() { return files.get_book_names(); }
};

std::vector<std::string> comments(const Book& book) {
  std::vector<std::string> result;
  for (const Journal_entry& entry : book.get_journal()) result.push_back(entry.text);
  return result;
}

// Rewrites one key of a stored book's master data (with its sidecar).
void set_stored_metadata(const fs::path& folder, std::string_view key, const std::string& value) {
  Metadata metadata = Metadata::read(metadata_file_path(folder));
  metadata.set(key, value);
  save_metadata_file(metadata, metadata_file_path(folder));
}

TEST(BookFolder, CreateOpenAndSaveRoundTrip) {
  Data_folder data;
  std::string uuid1;
  {
    Book book = data.create("  Min bog\t");
    EXPECT_EQ(book.get_name(), "Min bog");
    for (const std::string& name : book_files) {
      SCOPED_TRACE(name);
      EXPECT_TRUE(fs::exists(book.get_folder() / name));
      EXPECT_TRUE(fs::exists(book.get_folder() / (name + ".checksum")));
    }
    EXPECT_EQ(book.get_lineage().size(), 2u);
    EXPECT_EQ(comments(book), std::vector<std::string>{"Regnskab oprettet"});
    uuid1 = book.get_metadata().value(uuid1_label);
    EXPECT_EQ(book.get_lineage().ancestor().uuid, uuid1);
    EXPECT_EQ(book.get_lineage().last().uuid, book.get_metadata().value(uuid2_label));
    EXPECT_EQ(read_bytes(book.get_folder() / "firma.csv"),
              "\"cvr\";\"12345678\"\n\"firmanavn\";\"Firma ApS\"\n\"respit\";\"8\"\n");
  }
  // The book's end releases the lock and keeps the folder.
  Book book = data.open("Min bog");
  EXPECT_EQ(book.get_start_date(), Simple_date(2024, 1, 1));
  EXPECT_EQ(book.get_end_date(), Simple_date(2024, 12, 31));
  EXPECT_EQ(book.get_daybook(), std::vector<Daybook_entry>{line("1", "Første")});
  EXPECT_EQ(book.get_company_information().at("firmanavn"), "Firma ApS");
  EXPECT_EQ(book.get_lineage().size(), 2u);

  const fs::file_time_type daybook_time = fs::last_write_time(book.get_folder() / "kassekladde.csv");
  book.update_daybook(book.get_daybook());  // no change: nothing written
  EXPECT_EQ(book.get_lineage().size(), 2u);
  EXPECT_EQ(fs::last_write_time(book.get_folder() / "kassekladde.csv"), daybook_time);

  const std::vector<Daybook_entry> lines = {line("1", "Første"), line("2", "Anden")};
  book.update_daybook(lines);
  book.save_metadata_and_update_lineage();
  EXPECT_EQ(book.get_lineage().size(), 4u);
  EXPECT_EQ(book.get_lineage().ancestor().uuid, uuid1);
  const std::string uuid2 = book.get_metadata().value(uuid2_label);
  book = Book();
  Book again = data.open("Min bog");
  EXPECT_EQ(again.get_daybook(), lines);
  EXPECT_EQ(again.get_lineage().size(), 4u);
  EXPECT_EQ(again.get_metadata().value(uuid1_label), uuid1);
  EXPECT_EQ(again.get_lineage().last().uuid, uuid2);
}

// The two voucher lists: made bound and empty by creation, written by every
// whole save, read back on opening (with their own error texts), and empty
// for a folder older than the lists.
TEST(BookFolder, VoucherListsAreCreatedReadAndSaved) {
  Data_folder data;
  Temp_folder outside;
  fs::path folder;
  std::size_t attached = 0;
  {
    Book book = data.create("Bog");
    folder = book.get_folder();
    EXPECT_EQ(book.get_daybook_vouchers().list_file(), folder / "kladdebilag.csv");
    EXPECT_EQ(book.get_daybook_vouchers().voucher_folder(), folder / "kladdebilag");
    EXPECT_EQ(book.get_vouchers().list_file(), folder / "bilag.csv");
    EXPECT_EQ(book.get_vouchers().voucher_folder(), folder / "bilag");
    for (const char* name : {"kladdebilag.csv", "kladdebilag.csv.checksum", "bilag.csv", "bilag.csv.checksum"})
      EXPECT_TRUE(fs::exists(folder / name)) << name;
    EXPECT_TRUE(book.get_daybook_vouchers().empty());
    write_bytes(outside / "kvittering.pdf", testing::pdf_bytes("kvittering"));
    book.add_daybook_voucher(Transaction_or_invoice_number("1"), outside / "kvittering.pdf");
    attached = book.get_daybook_vouchers().voucher_list().size();
    ASSERT_EQ(attached, 1u);
  }
  Daybook_vouchers::Record_set records;
  {
    Book book = data.open("Bog");
    records = book.get_daybook_vouchers().voucher_list();
    EXPECT_EQ(records.size(), attached);
    EXPECT_EQ(records.begin()->original_filename, fs::path("kvittering.pdf"));
    book.save_all();
  }
  {
    Book book = data.open("Bog");
    EXPECT_EQ(book.get_daybook_vouchers().voucher_list(), records);
    EXPECT_TRUE(book.get_vouchers().voucher_list().empty());
  }

  // A damaged list fails the opening with the list's own text, no file context.
  const std::string list = read_bytes(folder / "bilag.csv");
  write_bytes(folder / "bilag.csv", list + "x");
  const std::string error = error_of([&] { data.open("Bog"); });
  EXPECT_NE(error.find("bilag.csv"), std::string::npos) << error;
  EXPECT_FALSE(error.starts_with("Fejl ved læsning af fil med")) << error;
  write_bytes(folder / "bilag.csv", list);

  // A version 2 folder has no lists: they read empty, and the rewrite in the
  // current version writes them.
  for (const char* name : {"kladdebilag.csv", "kladdebilag.csv.checksum", "bilag.csv", "bilag.csv.checksum"})
    fs::remove(folder / name);
  fs::remove_all(folder / "kladdebilag");
  set_stored_metadata(folder, file_version_label, "2");
  {
    Book book = data.open("Bog");
    EXPECT_TRUE(book.get_daybook_vouchers().empty());
    EXPECT_TRUE(book.get_vouchers().voucher_list().empty());
  }
  for (const char* name : {"kladdebilag.csv", "kladdebilag.csv.checksum", "bilag.csv", "bilag.csv.checksum"})
    EXPECT_TRUE(fs::exists(folder / name)) << name;
  EXPECT_TRUE(data.open("Bog").get_daybook_vouchers().empty());
}

TEST(BookFolder, CreationRefusalsLeaveNothingBehind) {
  Data_folder data;
  data.create("Taget");
  const std::set<std::string> before = data.folder.names();
  struct Case {
    const char* label;
    std::string name;
    Simple_date end;
    std::string error;
  } cases[] = {
      {"blank name", " \t ", Simple_date(2024, 12, 31), "Regnskabets navn er tomt"},
      {"unset end date", "Ny", Simple_date(), "Regnskabets start- eller slutdato er ugyldig"},
      {"name taken", "Taget", Simple_date(2024, 12, 31), "Et regnskab med navn\n\"Taget\"\n findes allerede"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    const std::string error = error_of([&] {
      Vat_codes codes;
      Book::create_new_book(data.files, data.general, data.temporary, c.name, Simple_date(2024, 1, 1), c.end,
                            small_chart(), codes, {}, Customers{}, {}, Invoices{}, Debtor_accounting_data{}, {});
    });
    EXPECT_EQ(error, c.error);
    EXPECT_EQ(data.folder.names(), before);
    EXPECT_EQ(data.book_names(), std::vector<std::string>{"Taget"});
  }
}

TEST(BookFolder, DamagedFilesGiveTheirContext) {
  struct Case {
    const char* file;
    const char* noun;
  } cases[] = {
      {"kontoplan.csv", "kontoplan"},
      {"kunder.csv", "kunderegister"},
      {"varer.csv", "vareregister"},
      {"fakturaer.csv", "fakturaer"},
      {"posteringer.csv", "posteringer"},
      {"bogførte_kladdeposter.csv", "bogførte kassekladdeposter"},
      {"momskoder.csv", "momskoder"},
      {"firma.csv", "firmadata"},
      {"kassekladde.csv", "kassekladde"},
      {"efterposteringer.csv", "efterposteringer"},
  };
  Data_folder data;
  data.create("Bog");
  const fs::path folder = data.folder_of("Bog");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    const fs::path path = folder / c.file;
    const std::string good = read_bytes(path);
    write_bytes(path, good + "x");
    const std::string error = error_of([&] { data.open("Bog"); });
    const std::string head = std::string("Fejl ved læsning af fil med ") + c.noun + ", \"" + utf8(path) + "\":\n";
    EXPECT_EQ(error.substr(0, head.size()), head) << error;
    EXPECT_NE(error.find("Konsistenscheck fejlede for filen"), std::string::npos) << error;
    write_bytes(path, good);
  }
  EXPECT_NO_THROW(data.open("Bog"));
}

// A named pipe standing as a book file or as its sidecar is damage, as a
// changed file is: opening refuses at once with the usual text, writes
// nothing, and the book opens again once the file is back. Nothing waits for
// a writer that never comes (after a few seconds the watch gives one, and
// tells).
TEST(BookFolder, PipesInPlaceOfBookFilesAreDamageNeverWaitedOn) {
  struct Case {
    const char* pipe;
    const char* file;  // the data file
    std::string head;  // of the error, before the file's path
  } cases[] = {
      {"posteringer.csv", "posteringer.csv", "Fejl ved læsning af fil med posteringer, "},
      {"posteringer.csv.checksum", "posteringer.csv", "Fejl ved læsning af fil med posteringer, "},
      {"stamdata.csv", "stamdata.csv", "Fejl ved læsning af metadata fil "},
      {"stamdata.csv.checksum", "stamdata.csv", "Fejl ved læsning af metadata fil "},
      {"kassekladde.csv.checksum", "kassekladde.csv", "Fejl ved læsning af fil med kassekladde, "},
  };
  Data_folder data;
  data.create("Bog");
  const fs::path folder = data.folder_of("Bog");
  Temp_folder aside;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.pipe);
    fs::rename(folder / c.pipe, aside / c.pipe);
    {
      testing::Pipe_watch pipes({folder / c.pipe});
      const auto before = test::folder_picture(folder);
      const std::string error = error_of([&] { data.open("Bog"); });
      pipes.stop();
      EXPECT_FALSE(pipes.released()) << "waited on the pipe";
      const std::string head = c.head + "\"" + utf8(folder / c.file) + "\"";
      EXPECT_EQ(error.substr(0, head.size()), head) << error;
      EXPECT_NE(error.find("Konsistenscheck fejlede for filen \"" + utf8(folder / c.file) + "\""), std::string::npos)
          << error;
      EXPECT_EQ(test::folder_picture(folder), before) << "nothing is written";
    }
    fs::remove(folder / c.pipe);
    fs::rename(aside / c.pipe, folder / c.pipe);
  }
  EXPECT_NO_THROW(data.open("Bog"));
}

TEST(BookFolder, FolderChecks) {
  struct Case {
    const char* label;
    std::function<void(const fs::path&)> damage;
    std::string error;  // empty: the book opens
  } cases[] = {
      {"newer file version",
       [](const fs::path& f) {
         set_stored_metadata(f, file_version_label, "5");
         fs::remove(f / "kontoplan.csv");
       },
       "Regnskabet er oprettet med en nyere version (v1.0.22) af Kolvaro end denne\nog kan ikke indlæses med denne "
       "version af Kolvaro\n"},
      {"empty end date", [](const fs::path& f) { set_stored_metadata(f, last_day_label, ""); },
       "Regnskabets start- eller slutdato er ugyldig"},
      {"unreadable end date", [](const fs::path& f) { set_stored_metadata(f, last_day_label, "nej"); },
       "Datoen er ikke gyldig"},
      {"debtor book without next number",
       [](const fs::path& f) { set_stored_metadata(f, debtor_accounting_label, "ja"); },
       "Værdi for næste fakturanummer er ugyldig"},
      {"lineage of another book",
       [](const fs::path& f) { set_stored_metadata(f, uuid1_label, "00000000-0000-0000-0000-000000000000"); },
       "Konsistensfejl i regnskabet: metadata og slægtslinje stemmer ikke overens"},
      {"missing firma.csv and efterposteringer.csv",
       [](const fs::path& f) {
         for (const char* name : {"firma.csv", "efterposteringer.csv"}) {
           fs::remove(f / name);
           fs::remove(f / (std::string(name) + ".checksum"));
         }
       },
       ""},
      {"capital Ja is not read-only", [](const fs::path& f) { set_stored_metadata(f, read_only_label, "Ja"); }, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    Data_folder data;
    data.create("Bog");
    c.damage(data.folder_of("Bog"));
    if (c.error.empty()) {
      Book book = data.open("Bog");
      EXPECT_FALSE(book.is_read_only());
    } else {
      EXPECT_EQ(error_of([&] { data.open("Bog"); }), c.error);
    }
  }
}

// Every save of file version 4 writes the lineage with its sidecar: a book
// of that version without them has lost the history of its states, which is
// damage like a changed file. It is refused and nothing is written. A book
// of an older version never had one and opens (and gets one).
TEST(BookFolder, AVersionFourBookWithoutItsLineageIsRefused) {
  Data_folder data;
  data.create("Bog");
  const fs::path folder = data.folder_of("Bog");
  const fs::path lineage = folder / "slægtslinje.csv";
  for (const bool sidecar_too : {false, true}) {
    SCOPED_TRACE(sidecar_too ? "file and sidecar gone" : "file gone");
    fs::remove(lineage);
    if (sidecar_too) fs::remove(fs::path(lineage.string() + ".checksum"));
    const auto before = test::folder_picture(data.folder.path());
    EXPECT_EQ(error_of([&] { data.open("Bog"); }), "Fejl ved læsning af slægtslinjefil \"" + lineage.string() +
                                                       "\": Konsistenscheck fejlede for filen \"" +
                                                       lineage.string() + "\"");
    EXPECT_EQ(test::folder_picture(data.folder.path()), before);
  }

  set_stored_metadata(folder, file_version_label, "3");
  {
    // A look at the lineage that fails cannot tell whether the book has
    // one: it is told, and nothing is written.
    Fault_injecting_file_system faults;
    faults.count_only_below(lineage);
    faults.fail_call(File_operation::status, 1);
    const auto before = test::folder_picture(data.folder.path());
    std::string error;
    {
      Scoped_file_system scope(faults);
      error = error_of([&] { data.open("Bog"); });
    }
    EXPECT_TRUE(faults.failed());
    EXPECT_EQ(error, "Filen \"" + lineage.string() +
                         "\" kunne ikke læses:\nFejl under læsning eller skrivning på drevet\nKontrollér drevet, og "
                         "prøv igen.");
    EXPECT_EQ(test::folder_picture(data.folder.path()), before);
  }
  {
    const Book book = data.open("Bog");
    EXPECT_EQ(book.get_metadata().file_version(), 4);
    EXPECT_EQ(book.get_lineage().size(), 2u);
  }
  EXPECT_TRUE(fs::exists(lineage));
  EXPECT_NO_THROW(data.open("Bog"));
}

TEST(BookFolder, DebtorBookNeedsItsCollectiveAccount) {
  Data_folder data;
  data.create("Bog", true);
  const fs::path folder = data.folder_of("Bog");
  {
    Book book = data.open("Bog");
    EXPECT_EQ(book.get_debtor_account_number(), Account_number{5100});
    book.save(small_chart(false));
  }
  const std::string error = error_of([&] { data.open("Bog"); });
  EXPECT_EQ(error, "Fejl ved læsning af fil med kontoplan, \"" + utf8(folder / "kontoplan.csv") +
                       "\":\nKonsistenscheck fejlede: debitorkonto med genvej &deb ikke fundet");
}

TEST(BookFolder, OlderVersionIsRewrittenUnlessReadOnly) {
  for (const bool protect : {false, true}) {
    SCOPED_TRACE(protect ? "read-only" : "writable");
    Data_folder data;
    data.create("Bog");
    const fs::path folder = data.folder_of("Bog");
    set_stored_metadata(folder, file_version_label, "3");
    if (protect) set_stored_metadata(folder, read_only_label, "ja");
    const std::string before = read_bytes(folder / "stamdata.csv");
    Book book = data.open("Bog");
    if (protect) {
      EXPECT_EQ(read_bytes(folder / "stamdata.csv"), before);
      EXPECT_EQ(book.get_metadata().file_version(), 3);
      EXPECT_EQ(book.get_lineage().size(), 2u);
    } else {
      EXPECT_EQ(Metadata::read(folder / "stamdata.csv").file_version(), 4);
      EXPECT_EQ(book.get_lineage().size(), 3u);
    }
  }
}

TEST(BookFolder, OpeningRefusals) {
  Data_folder data;
  data.create("Bog");
  EXPECT_EQ(error_of([&] { data.open("Ukendt"); }), "Kunne ikke finde regnskabet \"Ukendt\"");

  const fs::path folder = data.folder_of("Bog");
  set_stored_metadata(folder, book_name_label, "Andet navn");
  const std::string before = read_bytes(folder / "stamdata.csv");
  EXPECT_EQ(error_of([&] { data.open("Bog"); }),
            "Intern fejl ved åbning af eksisterende regnskab \"Bog\"\nI regnskabets stamdata er navnet \"Andet "
            "navn\"\nPrøv at genskabe regnskabet fra seneste back-up");
  EXPECT_EQ(read_bytes(folder / "stamdata.csv"), before);
}

// Temporaries as writers killed during a commit leave them (copies of files
// about to be replaced, kept copies of old ones, voucher files on their way),
// and two files of the user's that only look alike.
const std::vector<std::string> planted_temporaries = {
    ".posteringer.csv.4242-1.tmp", ".posteringer.csv.checksum.4242-2.tmp", ".kassekladde.csv.4242-3.old",
    ".stamdata.csv.31337-12.tmp", "kladdebilag/.kvittering.pdf.4242-4.tmp", "bilag/.1 - faktura.pdf.7-1.tmp"};
const std::vector<std::string> look_alikes = {".notes.tmp", "bilag/kopi.1-2.tmp"};

void plant_temporaries(const fs::path& folder) {
  for (const std::string& name : planted_temporaries) {
    fs::create_directories((folder / name).parent_path());
    write_bytes(folder / name, "en kopi " + name);
  }
  for (const std::string& name : look_alikes) write_bytes(folder / name, "brugerens egen");
}

TEST(BookFolder, OpeningRemovesLeftoverTemporaries) {
  const struct {
    const char* how;
    std::function<Book(Data_folder&)> open;
  } openings[] = {
      {"open",
       [](Data_folder& data) {
         plant_temporaries(data.folder_of("Bog"));
         return data.open("Bog");
       }},
      // An archive from before backups left temporaries out may hold some.
      {"restore",
       [](Data_folder& data) {
         Temp_folder unpacked;
         fs::copy(data.folder_of("Bog"), unpacked.path(), fs::copy_options::recursive);
         plant_temporaries(unpacked.path());
         data.files.delete_book("Bog");
         return Book::restore_from_folder(data.files, data.general, data.temporary, unpacked.path());
       }},
  };
  for (const auto& opening : openings) {
    SCOPED_TRACE(opening.how);
    Data_folder data;
    data.create("Bog");
    std::optional<Book> book;
    const auto log = testing::captured_log(logging::severity_level::info, [&] { book.emplace(opening.open(data)); });
    const fs::path folder = book->get_folder();
    EXPECT_EQ(book->get_daybook().size(), 1u);
    EXPECT_EQ(testing::temporaries_below(folder), std::vector<std::string>{});
    for (const std::string& name : look_alikes) EXPECT_EQ(read_bytes(folder / name), "brugerens egen") << name;
    const testing::Log_line removed{"info---", "Removed 6 leftover temporary files in \"" + folder.string() + "\""};
    EXPECT_NE(std::find(log.begin(), log.end(), removed), log.end());
  }
}

// Another running instance may be writing the book: its temporaries are its
// own until its lock is free.
TEST(BookFolder, BookHeldByAnotherProcess) {
  Data_folder data;
  data.create("Bog");
  const fs::path folder = data.folder_of("Bog");
  plant_temporaries(folder);
  Helper_process other([&]() -> Helper_process::Holding {
    return std::make_shared<Book_owner>(data.files, std::string("Bog"));
  });
  ASSERT_TRUE(other.took());
  EXPECT_THROW(data.open("Bog"), Sentinel::lock_failed);
  EXPECT_EQ(testing::temporaries_below(folder).size(), planted_temporaries.size());
  other.release();
  data.open("Bog");
  EXPECT_EQ(testing::temporaries_below(folder), std::vector<std::string>{});
}

TEST(BookFolder, RestoreFromUnpackedFolder) {
  for (const bool protect : {false, true}) {
    SCOPED_TRACE(protect ? "read-only" : "writable");
    Data_folder data;
    Temp_folder unpacked;
    std::string uuid1;
    {
      Book book = data.create("Bog");
      if (protect) book.set_read_only(true);
      uuid1 = book.get_metadata().value(uuid1_label);
      fs::copy(book.get_folder(), unpacked.path(), fs::copy_options::recursive | fs::copy_options::overwrite_existing);
    }
    const std::size_t rows = protect ? 3u : 2u;
    data.files.delete_book("Bog");
    Book book = Book::restore_from_folder(data.files, data.general, data.temporary, unpacked.path());
    EXPECT_EQ(book.get_name(), "Bog");
    EXPECT_EQ(book.get_metadata().value(uuid1_label), uuid1);
    EXPECT_EQ(data.book_names(), std::vector<std::string>{"Bog"});
    if (protect) {
      EXPECT_EQ(book.get_lineage().size(), rows);
      EXPECT_EQ(comments(book).back(), "Skrivebeskyttet");
    } else {
      EXPECT_EQ(book.get_lineage().size(), rows + 1);
      EXPECT_EQ(comments(book).back(), "Indlæst fra sikkerhedskopi");
    }
  }
}

// The restore's comment goes at the end of the restored journal file; a file
// whose last line has no line end (or ends in an empty line) is written anew,
// so the comment never joins the last record.
TEST(BookFolder, RestoreCommentEndsTheJournalFile) {
  const struct {
    const char* label;
    std::function<std::string(const std::string&)> change;
  } cases[] = {
      {"as written", [](const std::string& bytes) { return bytes; }},
      {"no last line end", [](const std::string& bytes) { return bytes.substr(0, bytes.size() - 1); }},
      {"empty last line", [](const std::string& bytes) { return bytes + "\n"; }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    Data_folder data;
    Temp_folder unpacked;
    data.create("Bog").update_daybook({line("1", "Første"), line("2", "Anden")});
    fs::copy(data.folder_of("Bog"), unpacked.path(), fs::copy_options::recursive | fs::copy_options::overwrite_existing);
    data.files.delete_book("Bog");
    const fs::path journal = unpacked / "posteringer.csv";
    const std::string backed_up = testing::read_bytes(journal);
    write_bytes(journal, c.change(backed_up));
    write_fingerprint(journal);
    const std::vector<std::string> expected{"Regnskab oprettet", "Indlæst fra sikkerhedskopi"};
    {
      const Book book = Book::restore_from_folder(data.files, data.general, data.temporary, unpacked.path());
      EXPECT_EQ(comments(book), expected);
      const std::string restored = testing::read_bytes(book.get_folder() / "posteringer.csv");
      EXPECT_EQ(restored.substr(0, backed_up.size()), backed_up);
      EXPECT_EQ(std::count(restored.begin(), restored.end(), '\n'), 3);
    }
    EXPECT_EQ(comments(data.open("Bog")), expected);
  }
}

TEST(BookFolder, FailedRestoreLeavesNothing) {
  struct Case {
    const char* label;
    std::function<void(const fs::path&)> damage;
    std::string error_start;
  } cases[] = {
      {"no name", [](const fs::path& f) { set_stored_metadata(f, book_name_label, ""); },
       "Fejl ved læsning af metadata fil"},
      {"damaged journal", [](const fs::path& f) { write_bytes(f / "posteringer.csv", "x"); },
       "Fejl ved læsning af fil med posteringer"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    Data_folder data;
    Temp_folder unpacked;
    data.create("Bog");
    fs::copy(data.folder_of("Bog"), unpacked.path(), fs::copy_options::recursive | fs::copy_options::overwrite_existing);
    data.files.delete_book("Bog");
    c.damage(unpacked.path());
    const std::set<std::string> before = data.folder.names();
    const std::string error =
        error_of([&] { Book::restore_from_folder(data.files, data.general, data.temporary, unpacked.path()); });
    EXPECT_EQ(error.substr(0, c.error_start.size()), c.error_start) << error;
    EXPECT_EQ(data.folder.names(), before);
    EXPECT_TRUE(data.book_names().empty());
  }
}

// A backup of "Bog" with two daybook lines, unpacked into `unpacked`; the
// data folder's own "Bog" (made by the caller) has one.
void unpack_two_line_backup(const fs::path& unpacked) {
  Data_folder source;
  Book book = source.create("Bog");
  book.update_daybook({line("1", "Første"), line("2", "Anden")});
  fs::copy(book.get_folder(), unpacked, fs::copy_options::recursive | fs::copy_options::overwrite_existing);
}

// A restore takes the files out of the folder it is given: each restore gets
// its own copy of the unpacked backup, made in `scratch`.
fs::path copy_of_unpacked(const fs::path& unpacked, const fs::path& scratch) {
  fs::copy(unpacked, scratch, fs::copy_options::recursive | fs::copy_options::overwrite_existing);
  return scratch;
}

TEST(BookFolder, RestoreReplacingExistingBook) {
  Data_folder data;
  Temp_folder unpacked;
  unpack_two_line_backup(unpacked.path());
  const fs::path old_folder = data.create("Bog").get_folder();
  data.create("Anden bog");
  Temp_folder first_copy;
  Book book = Book::restore_replacing_existing(data.files, data.general, data.temporary,
                                               copy_of_unpacked(unpacked.path(), first_copy.path()));
  EXPECT_TRUE(first_copy.names().empty());  // moved, not copied
  EXPECT_EQ(book.get_name(), "Bog");
  EXPECT_EQ(book.get_daybook().size(), 2u);
  EXPECT_EQ(comments(book).back(), "Indlæst fra sikkerhedskopi");
  EXPECT_NE(book.get_folder(), old_folder);
  EXPECT_FALSE(fs::exists(old_folder));
  EXPECT_EQ(data.book_names(), (std::vector<std::string>{"Anden bog", "Bog"}));
  book = Book();
  EXPECT_EQ(data.open("Bog").get_daybook().size(), 2u);
  // Without a book of the name it is a plain restore.
  data.files.delete_book("Bog");
  Temp_folder second_copy;
  EXPECT_EQ(Book::restore_replacing_existing(data.files, data.general, data.temporary,
                                             copy_of_unpacked(unpacked.path(), second_copy.path()))
                .get_name(),
            "Bog");
}

// Nothing of the existing book changes when the copy cannot be made or the
// book is in use elsewhere.
TEST(BookFolder, FailedRestoreReplacingKeepsExistingBook) {
  struct Case {
    const char* label;
    std::function<void(const fs::path&)> damage;
    bool held_elsewhere;
    std::string error_start;
  } cases[] = {
      {"damaged journal", [](const fs::path& f) { write_bytes(f / "posteringer.csv", "x"); }, false,
       "Fejl ved læsning af fil med posteringer"},
      {"link in backup", [](const fs::path& f) { fs::create_symlink("/etc/passwd", f / "henvisning"); }, false,
       "Sikkerhedskopien indeholder en henvisning eller en speciel fil"},
      {"book in use", [](const fs::path&) {}, true, "(lock failed)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    Data_folder data;
    Temp_folder unpacked;
    unpack_two_line_backup(unpacked.path());
    c.damage(unpacked.path());
    const fs::path old_folder = data.create("Bog").get_folder();
    const std::set<std::string> before = data.folder.names();
    std::optional<Helper_process> other;
    if (c.held_elsewhere) {
      other.emplace([&]() -> Helper_process::Holding {
        return std::make_shared<Book_owner>(data.files, std::string("Bog"));
      });
      ASSERT_TRUE(other->took());
    }
    std::string error;
    try {
      Book::restore_replacing_existing(data.files, data.general, data.temporary, unpacked.path());
      error = "(no error)";
    } catch (const Sentinel::lock_failed&) {
      error = "(lock failed)";
    } catch (const std::exception& e) {
      error = e.what();
    }
    EXPECT_EQ(error.substr(0, c.error_start.size()), c.error_start) << error;
    if (other) other->release();
    EXPECT_EQ(data.folder.names(), before);
    EXPECT_EQ(data.folder_of("Bog"), old_folder);
    const Book book = data.open("Bog");
    EXPECT_EQ(book.get_daybook().size(), 1u);
    EXPECT_EQ(book.get_lineage().size(), 2u);
  }
}

// A failure injected at any file step leaves the existing book, or the
// restored one when only the old folder's removal could go wrong.
TEST(BookFolder, RestoreReplacingFailsWhole) {
  const File_operation kinds[] = {File_operation::open,        File_operation::write,  File_operation::close,
                                  File_operation::sync,        File_operation::rename, File_operation::link,
                                  File_operation::remove,      File_operation::sync_folder,
                                  File_operation::sync_files,  File_operation::sync_tree};
  testing::Unsynced_files unsynced;
  Temp_folder unpacked;
  unpack_two_line_backup(unpacked.path());
  int failure_points = 0;
  for (const File_operation kind : kinds) {
    for (int n = 1;; ++n) {
      SCOPED_TRACE(std::string(operation_name(kind)) + " #" + std::to_string(n));
      Data_folder data;
      data.create("Bog");
      const std::set<std::string> before = data.folder.names();
      Temp_folder scratch;
      const fs::path copy = copy_of_unpacked(unpacked.path(), scratch.path());
      Fault_injecting_file_system faults(testing::No_sync_file_system::instance());
      bool failed = false;
      {
        Scoped_file_system scope(faults);
        faults.fail_call(kind, n);
        try {
          Book::restore_replacing_existing(data.files, data.general, data.temporary, copy);
        } catch (const std::exception&) {
          failed = true;
        }
      }
      if (failed) { EXPECT_EQ(data.folder.names(), before); }
      try {
        EXPECT_EQ(data.open("Bog").get_daybook().size(), failed ? 1u : 2u);
      } catch (const std::exception& error) {
        ADD_FAILURE() << error.what();
      }
      if (!faults.failed()) break;
      ++failure_points;
    }
  }
  EXPECT_GT(failure_points, 30);
}

TEST(BookFolder, ReadOnlyAndClosedStates) {
  Data_folder data;
  Book book = data.create("Bog");
  book.set_read_only(true);
  book.set_read_only(true);
  EXPECT_EQ(book.get_lineage().size(), 3u);
  EXPECT_EQ(comments(book).back(), "Skrivebeskyttet");
  struct Refusal {
    const char* label;
    std::function<void()> edit;
  } refusals[] = {
      {"update_daybook", [&] { book.update_daybook({}); }},
      {"rename", [&] { book.rename("Nyt"); }},
      {"change_dates", [&] { book.change_dates(Simple_date(2024, 1, 1), Simple_date(2025, 6, 30)); }},
      {"change_next_invoice_number", [&] { book.change_next_invoice_number(Invoice_number(5)); }},
      {"add_journal_comment", [&] { book.add_journal_comment("x", Transaction_or_invoice_number{}); }},
  };
  for (const Refusal& r : refusals) {
    SCOPED_TRACE(r.label);
    EXPECT_EQ(error_of(r.edit), "Regnskabet er skrivebeskyttet");
    EXPECT_EQ(book.get_lineage().size(), 3u);
  }
  // The current dates are no change, even on a protected book.
  EXPECT_NO_THROW(book.change_dates(Simple_date(2024, 1, 1), Simple_date(2024, 12, 31)));
  book.set_read_only(false);
  EXPECT_EQ(comments(book).back(), "Skrivebeskyttelse ophævet");
  book.set_closed();
  book.set_closed();
  EXPECT_EQ(book.get_lineage().size(), 5u);
  EXPECT_EQ(error_of([&] { book.change_dates(Simple_date(2024, 1, 1), Simple_date(2025, 6, 30)); }),
            "Regnskabet er afsluttet");
  book = Book();
  Book again = data.open("Bog");
  EXPECT_TRUE(again.is_closed());
  EXPECT_FALSE(again.is_read_only());
}

TEST(BookFolder, ClearingReadOnlyOfAnOlderBookRewritesIt) {
  Data_folder data;
  data.create("Bog");
  const fs::path folder = data.folder_of("Bog");
  set_stored_metadata(folder, file_version_label, "3");
  set_stored_metadata(folder, read_only_label, "ja");
  Book book = data.open("Bog");
  const fs::file_time_type chart_time = fs::last_write_time(folder / "kontoplan.csv");
  book.set_read_only(false);
  EXPECT_EQ(Metadata::read(folder / "stamdata.csv").file_version(), 4);
  EXPECT_NE(fs::last_write_time(folder / "kontoplan.csv"), chart_time);
}

TEST(BookFolder, DateChanges) {
  struct Case {
    const char* label;
    Simple_date first, last;
    std::string error;            // empty: accepted
    std::vector<std::string> new_comments;
  } cases[] = {
      {"unset first", Simple_date(), Simple_date(2024, 12, 31), "Ugyldig startdato for regnskabet", {}},
      {"unset last", Simple_date(2024, 1, 1), Simple_date(), "Ugyldig slutdato for regnskabet", {}},
      {"last equal to first", Simple_date(2024, 1, 1), Simple_date(2024, 1, 1),
       "Slutdato for regnskabet skal være senere end startdato", {}},
      {"both moved (only comments in the journal)", Simple_date(2024, 2, 1), Simple_date(2025, 6, 30), "",
       {"Startdato ændret fra 2024-01-01 til 2024-02-01", "Slutdato ændret fra 2024-12-31 til 2025-06-30"}},
      {"last moved", Simple_date(2024, 1, 1), Simple_date(2025, 6, 30), "",
       {"Slutdato ændret fra 2024-12-31 til 2025-06-30"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    Data_folder data;
    Book book = data.create("Bog");
    const std::size_t before = book.get_journal().size();
    const std::string error = error_of([&] { book.change_dates(c.first, c.last); });
    if (c.error.empty()) {
      EXPECT_EQ(error, "(no error)");
      const std::vector<std::string> all = comments(book);
      EXPECT_EQ(std::vector<std::string>(all.begin() + static_cast<long>(before), all.end()), c.new_comments);
      EXPECT_EQ(book.get_start_date(), c.first);
      book = Book();
      Book again = data.open("Bog");
      EXPECT_EQ(again.get_start_date(), c.first);
      EXPECT_EQ(again.get_end_date(), c.last);
    } else {
      EXPECT_EQ(error, c.error);
      EXPECT_EQ(book.get_journal().size(), before);
      EXPECT_EQ(book.get_lineage().size(), 2u);
    }
  }
}

TEST(BookFolder, NameAndInvoiceNumberChanges) {
  Data_folder data;
  data.create("Anden");
  Book book = data.create("Bog", true);
  book.rename("  Bog ");
  EXPECT_EQ(book.get_lineage().size(), 2u);
  EXPECT_EQ(error_of([&] { book.rename("Anden"); }), "Et regnskab med navnet \"Anden\" findes allerede");
  EXPECT_EQ(error_of([&] { book.rename(" \t"); }), "Regnskabets navn må ikke være tomt");
  EXPECT_EQ(book.get_name(), "Bog");
  EXPECT_EQ(book.get_lineage().size(), 2u);
  book.rename("Ny bog");
  EXPECT_EQ(comments(book).back(), "Regnskabets navn ændret fra 'Bog' til 'Ny bog'");

  EXPECT_EQ(error_of([&] { book.change_next_invoice_number(Invoice_number{}); }),
            "Ugyldig værdi for næste fakturanummer");
  book.change_next_invoice_number(Invoice_number(12));
  EXPECT_EQ(book.get_lineage().size(), 3u);
  book.change_next_invoice_number(Invoice_number(100));
  EXPECT_EQ(comments(book).back(), "Næste fakturanummer ændret fra F12 til F100");
  book = Book();
  EXPECT_EQ(error_of([&] { data.open("Bog"); }), "Kunne ikke finde regnskabet \"Bog\"");
  Book again = data.open("Ny bog");
  EXPECT_EQ(again.get_next_invoice_number(), Invoice_number(100));
  EXPECT_EQ(again.get_lineage().size(), 4u);
}

// A new or renamed book may not look like another as the screen draws it:
// names that differ only in how a letter is composed, in a ligature, a
// doubled blank, a hyphen, a character that draws as nothing or a character
// no font draws are refused, a name of marks alone is empty, and a backup of
// such a name restores over the book it looks like. Names that draw
// differently (a superscript, a circled digit, the trade mark sign, a
// hyphen against a blank or nothing) stay possible side by side, and a new
// name is stored composed. The refusals name the book as it is written.
TEST(BookFolder, NamesAUserCannotTellApartAreOneBook) {
  enum class Outcome { alike, undrawable, empty, allowed };
  const struct {
    const char* name;
    std::string existing;  // the book beside it
    std::string given;     // pasted as a new name
    Outcome outcome;
    std::string named;          // the taken book as the refusals name it, the undrawable character as they
                                // write it, or what an allowed name is stored as
    std::string restores_over;  // the book a backup named `given` restores over ("": none)
  } rows[] = {
      {"a letter and a combining ring", "Århus Tømrer", "A\u030Arhus Tømrer", Outcome::alike, "Århus Tømrer",
       "Århus Tømrer"},
      {"a letter and a combining accent", "Café Nord", "Cafe\u0301 Nord", Outcome::alike, "Café Nord", "Café Nord"},
      {"the ångström sign", "Åboulevarden", "\u212Bboulevarden", Outcome::alike, "Åboulevarden", "Åboulevarden"},
      {"the fi ligature", "Profil ApS", "Pro\uFB01l ApS", Outcome::alike, "Profil ApS", "Profil ApS"},
      {"a doubled blank", "Bager og Søn", "Bager  og Søn", Outcome::alike, "Bager og Søn", "Bager og Søn"},
      {"a non-breaking hyphen", "Jensen-Hansen", "Jensen\u2011Hansen", Outcome::alike, "Jensen-Hansen",
       "Jensen-Hansen"},
      {"an em space", "Firma ApS", "Firma\u2003ApS", Outcome::alike, "Firma ApS", "Firma ApS"},
      {"a fraction named as written", "\u00BD Pris ApS", "\u00BD\u00A0Pris ApS", Outcome::alike,
       "\u00BD Pris ApS", "\u00BD Pris ApS"},
      {"a superscript and the micro sign named as written", "Byg m\u00B2 \u00B5-Tech ApS",
       "Byg m\u00B2 \u00B5\u2011Tech ApS", Outcome::alike, "Byg m\u00B2 \u00B5-Tech ApS",
       "Byg m\u00B2 \u00B5-Tech ApS"},
      {"the trade mark sign, an ordinal and a circled digit named as written", "Nordic\u2122 N\u00BA \u2460",
       "Nordic\u2122  N\u00BA \u2460", Outcome::alike, "Nordic\u2122 N\u00BA \u2460",
       "Nordic\u2122 N\u00BA \u2460"},
      {"an object replacement character", "Smedjen", "Smed\uFFFCjen", Outcome::alike, "Smedjen", "Smedjen"},
      {"private use", "Andet", "Bog\uE000", Outcome::undrawable, "<U+E000>", ""},
      {"unassigned", "Andet", "Bog\u0378", Outcome::undrawable, "<U+0378>", ""},
      {"a noncharacter", "Andet", "Bog\uFDD0", Outcome::undrawable, "<U+FDD0>", ""},
      {"a blank Braille pattern alone", "Andet", "\u2800", Outcome::empty, "", ""},
      {"blanks and marks alone", "Andet", "\u3000\u034F\u00A0", Outcome::empty, "", ""},
      {"combining marks alone", "Andet", "\u0301\u0308", Outcome::empty, "", ""},
      {"a combining circle alone", "Andet", "\u20DD", Outcome::empty, "", ""},
      {"an object replacement character alone", "Andet", "\uFFFC", Outcome::empty, "", ""},
      {"m against r and n", "Modem ApS", "Modern ApS", Outcome::allowed, "Modern ApS", ""},
      {"capitals", "Firma", "FIRMA", Outcome::allowed, "FIRMA", ""},
      {"a blank against a hyphen", "Jensen-Hansen", "Jensen Hansen", Outcome::allowed, "Jensen Hansen", ""},
      {"a hyphen against nothing", "Bager-huset", "Bagerhuset", Outcome::allowed, "Bagerhuset", ""},
      {"a superscript two", "M\u00B2 Byg ApS", "M2 Byg ApS", Outcome::allowed, "M2 Byg ApS", ""},
      {"the trade mark sign", "Nordic\u2122 ApS", "NordicTM ApS", Outcome::allowed, "NordicTM ApS", ""},
      {"a circled digit", "Butik \u2460", "Butik 1", Outcome::allowed, "Butik 1", ""},
      {"a superscript three", "Kvadrat\u00B3", "Kvadrat3", Outcome::allowed, "Kvadrat3", ""},
      {"the masculine ordinal", "N\u00BA 1 Pizza", "No 1 Pizza", Outcome::allowed, "No 1 Pizza", ""},
      {"stored composed", "Andet", "A\u030Arhus Snedker", Outcome::allowed, "Århus Snedker", ""},
      // The soft hyphen draws as a hyphen: a new name keeps it as one, and a
      // backup of a book an earlier version named with it restores over the
      // book it draws as.
      {"a soft hyphen", "Bager-huset", "Bager\u00ADhuset", Outcome::alike, "Bager-huset", "Bager-huset"},
      // A space pasted from a web page or a word processor draws as a blank:
      // a new name keeps it as the blank typed, at the ends and doubled too.
      {"a no-break space", "Andet", "Ole\u00A0Hansen", Outcome::allowed, "Ole Hansen", ""},
      {"narrow no-break spaces at the ends and a figure space", "Andet", "\u202FOle\u2007Hansen\u202F",
       Outcome::allowed, "Ole Hansen", ""},
      {"doubled no-break spaces", "Andet", "Ole\u00A0\u00A0Hansen", Outcome::allowed, "Ole  Hansen", ""},
      {"a TAB pasted inside", "Andet", "Ole\tHansen", Outcome::allowed, "Ole Hansen", ""},
  };
  testing::Unsynced_files unsynced;
  Data_folder data;
  std::set<std::string> existing;
  for (const auto& row : rows)
    if (existing.insert(row.existing).second) data.create(row.existing);
  Book third = data.create("Tredje");
  const std::vector<std::string> before = data.book_names();
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    const std::optional<Book_index_entry> restored_over = data.files.find_restored_book(row.given);
    EXPECT_EQ(restored_over ? restored_over->name : "", row.restores_over);
    const std::string created = error_of([&] { data.create(row.given); });
    const std::string renamed = error_of([&] { third.rename(row.given); });
    switch (row.outcome) {
      case Outcome::alike:
        EXPECT_EQ(created, "Et regnskab med navn\n\"" + row.named + "\"\n findes allerede");
        EXPECT_EQ(renamed, "Et regnskab med navnet \"" + row.named + "\" findes allerede");
        break;
      case Outcome::undrawable: {
        const std::string refusal = "Regnskabets navn \"Bog" + row.named + "\" indeholder tegnet " + row.named +
                                    ", som ingen skrifttype kan vise.\nVælg et navn uden det tegn.";
        EXPECT_EQ(created, refusal);
        EXPECT_EQ(renamed, refusal);
        break;
      }
      case Outcome::empty:
        EXPECT_EQ(created, "Regnskabets navn er tomt");
        EXPECT_EQ(renamed, "Regnskabets navn må ikke være tomt");
        break;
      case Outcome::allowed: {
        EXPECT_EQ(created, "(no error)");
        // The refusals and the delete question write the book as a book of
        // the name typed would be written, and the name typed is taken.
        const std::string written = utf_convert::visible_form(row.named);
        EXPECT_EQ(renamed, "Et regnskab med navnet \"" + written + "\" findes allerede");
        EXPECT_EQ(error_of([&] { data.create(row.named); }),
                  "Et regnskab med navn\n\"" + written + "\"\n findes allerede");
        const std::optional<Book_index_entry> made = data.files.find_book(row.named, Name_match::shown);
        if (!made) {
          ADD_FAILURE() << "no book shows as " << row.named;
          break;
        }
        EXPECT_EQ(made->name, row.named);
        EXPECT_EQ(utf_convert::visible_form(made->name), written);
        data.files.delete_book(made->name);
        break;
      }
    }
    EXPECT_EQ(data.book_names(), before);
  }
}

// ---- Failures at every file-layer call

struct Disk_state {
  std::string uuid2;
  std::size_t lineage_rows;
  std::size_t journal_rows;
  std::vector<Daybook_entry> daybook;
  std::string name;
  friend bool operator==(const Disk_state&, const Disk_state&) = default;
};

Disk_state state_of(const Book& book) {
  return {book.get_metadata().value(uuid2_label), book.get_lineage().size(), book.get_journal().size(),
          book.get_daybook(), book.get_name()};
}

struct Operation {
  const char* label;
  std::function<void(Book&)> run;
};

const std::vector<Operation>& operations() {
  static const std::vector<Operation> list = {
      {"save_all", [](Book& b) { b.save_all(); }},
      {"update_daybook", [](Book& b) { b.update_daybook({line("7", "Ny")}); }},
      {"rename", [](Book& b) { b.rename("Omdøbt"); }},
  };
  return list;
}

// Opens whichever name the index holds (a rename may or may not have landed).
Book open_any(Data_folder& data) {
  const std::vector<std::string> names = data.book_names();
  if (names.size() != 1) throw std::runtime_error("index holds " + std::to_string(names.size()) + " books");
  return data.open(names.front());
}

TEST(BookFolder, InjectedFailuresLeaveOldOrNewState) {
  const File_operation kinds[] = {File_operation::open, File_operation::write, File_operation::sync,
                                  File_operation::rename, File_operation::sync_folder};
  for (const Operation& operation : operations()) {
    for (const File_operation kind : kinds) {
      // The first calls, then ever wider steps up to the last.
      for (int n = 1;; n = n < 2 ? n + 1 : n * 2) {
        SCOPED_TRACE(std::string(operation.label) + " " + operation_name(kind) + " #" + std::to_string(n));
        Data_folder data;
        Book book = data.create("Bog");
        const Disk_state old_state = state_of(book);
        Fault_injecting_file_system faults;
        bool failed = false;
        {
          Scoped_file_system scope(faults);
          faults.fail_call(kind, n);
          try {
            operation.run(book);
          } catch (const std::exception&) {
            failed = true;
          }
        }
        const Disk_state memory = state_of(book);
        if (failed) { EXPECT_EQ(memory, old_state); }
        book = Book();
        Book reopened = open_any(data);
        const Disk_state disk = state_of(reopened);
        if (failed) {
          EXPECT_EQ(disk, old_state);
        } else {
          EXPECT_EQ(disk, memory);
        }
        if (!faults.failed()) break;
      }
    }
  }
}

// ---- Lifting read-only from a book of an older file version: the new master
// data and every file the current version reads are put in place as one step.

const char* const registers_of_version_4[] = {"kunder.csv", "varer.csv", "fakturaer.csv"};

// A read-only book "Bog" stored in file version 3, which has no customers,
// products or invoices.
void make_older_protected_book(Data_folder& data) {
  data.create("Bog");
  const fs::path folder = data.folder_of("Bog");
  set_stored_metadata(folder, file_version_label, "3");
  set_stored_metadata(folder, read_only_label, "ja");
  for (const char* name : registers_of_version_4) {
    fs::remove(folder / name);
    fs::remove(folder / (std::string(name) + ".checksum"));
  }
}

// Opens "Bog" and tells whether it is lifted: writable in the current version
// with every file, or else still protected in version 3, as it was.
bool lifted_on_disk(Data_folder& data) {
  const Book book = data.open("Bog");
  const bool lifted = !book.is_read_only();
  EXPECT_EQ(book.get_metadata().file_version(), lifted ? 4 : 3);
  EXPECT_EQ(comments(book).back() == "Skrivebeskyttelse ophævet", lifted);
  for (const char* name : registers_of_version_4) EXPECT_EQ(fs::exists(book.get_folder() / name), lifted) << name;
  return lifted;
}

TEST(BookFolder, LiftingReadOnlyOfAnOlderBookFailsWhole) {
  const File_operation kinds[] = {File_operation::open,   File_operation::write,  File_operation::close,
                                  File_operation::sync,   File_operation::rename, File_operation::link, File_operation::remove,
                                  File_operation::sync_folder};
  // Durability cannot be seen from inside a test; without syncs the many
  // books are made quickly.
  testing::Unsynced_files unsynced;
  int failure_points = 0;
  for (const File_operation kind : kinds) {
    for (int n = 1;; ++n) {
      SCOPED_TRACE(std::string(operation_name(kind)) + " #" + std::to_string(n));
      Data_folder data;
      make_older_protected_book(data);
      Book book = data.open("Bog");
      Fault_injecting_file_system faults(testing::No_sync_file_system::instance());
      bool failed = false;
      {
        Scoped_file_system scope(faults);
        faults.fail_call(kind, n);
        try {
          book.set_read_only(false);
        } catch (const std::exception&) {
          failed = true;
        }
      }
      EXPECT_EQ(book.is_read_only(), failed);
      EXPECT_EQ(book.get_metadata().file_version(), failed ? 3 : 4);
      book = Book();
      try {
        EXPECT_EQ(lifted_on_disk(data), !failed);
      } catch (const std::exception& error) {
        ADD_FAILURE() << error.what();
      }
      if (!faults.failed()) break;
      ++failure_points;
    }
  }
  EXPECT_GT(failure_points, 30);
}

// ---- A writer killed at each file step

void check_after_kill(bool creation, bool finished, Data_folder& data);

// Runs `operation` in a child process on a copy of `pristine`, killed at its
// first, second, ... file step until it runs to the end; after every run
// `check` looks at the data folder as a user would find it next (`finished`:
// the child was not killed). Gives the number of runs.
void kill_at_every_step(const Data_folder& pristine, const std::function<void(Data_folder&)>& operation,
                        const std::function<void(bool, Data_folder&)>& check, int& runs) {
  // Durability is no concern of this test (see Killing_file_system).
  Killing_file_system without_syncs(0);
  Scoped_file_system no_syncs(without_syncs);
  bool finished = false;
  runs = 0;
  while (!finished) {
    ++runs;
    SCOPED_TRACE("killed at call " + std::to_string(runs));
    Data_folder data;
    fs::copy(pristine.folder.path(), data.folder.path(),
             fs::copy_options::recursive | fs::copy_options::overwrite_existing);
    const std::optional<bool> killed = testing::killed_in_child(runs, [&] { operation(data); });
    ASSERT_TRUE(killed.has_value());
    finished = !*killed;
    // A stale lock file never blocks; the book opens whole.
    try {
      check(finished, data);
    } catch (const std::exception& error) {
      ADD_FAILURE() << error.what();
    }
  }
}

// Lifting read-only from the older book, killed at every step, leaves it
// protected in the old version or writable in the new one.
TEST(BookFolder, KilledLiftingOfReadOnlyLeavesOldOrNewBook) {
  Data_folder pristine;
  {
    Killing_file_system without_syncs(0);
    Scoped_file_system no_syncs(without_syncs);
    make_older_protected_book(pristine);
  }
  int runs = 0;
  kill_at_every_step(
      pristine, [](Data_folder& d) { d.open("Bog").set_read_only(false); },
      [](bool finished, Data_folder& d) {
        const bool lifted = lifted_on_disk(d);
        if (finished) { EXPECT_TRUE(lifted); }
      },
      runs);
  EXPECT_GT(runs, 30);
}

// After every kill of a save, a rename or a creation the data folder opens,
// and no temporary is left in it or in a book folder.
TEST(BookFolder, KilledWriterLeavesOldOrNewState) {
  struct Crash_case {
    const char* label;
    std::function<void(Data_folder&)> run;
    // The states the book may be found in afterwards, by its daybook size
    // and name; creating may also leave no book at all.
    bool creation;
  } cases[] = {
      {"save", [](Data_folder& d) { d.open("Bog").update_daybook({line("7", "Ny"), line("8", "Ny")}); }, false},
      {"rename", [](Data_folder& d) { d.open("Bog").rename("Omdøbt"); }, false},
      {"create", [](Data_folder& d) { d.create("Anden"); }, true},
  };
  Data_folder pristine;
  {
    Killing_file_system without_syncs(0);
    Scoped_file_system no_syncs(without_syncs);
    pristine.create("Bog");
  }
  for (const Crash_case& c : cases) {
    SCOPED_TRACE(c.label);
    int runs = 0;
    kill_at_every_step(
        pristine, c.run, [&](bool finished, Data_folder& d) { check_after_kill(c.creation, finished, d); }, runs);
    EXPECT_GT(runs, 20);  // the walk went through the writes, not past them
  }
}

// A restore over the existing "Bog", killed at every file step: afterwards
// the data folder lists one "Bog", the old one (one daybook line) or the
// restored one (two), which opens whole; a finished restore gives the new.
TEST(BookFolder, KilledRestoreReplacingLeavesOldOrNewBook) {
  Temp_folder unpacked;
  Data_folder pristine;
  {
    Killing_file_system without_syncs(0);
    Scoped_file_system no_syncs(without_syncs);
    unpack_two_line_backup(unpacked.path());
    pristine.create("Bog");
  }
  Temp_folder copies;
  int runs = 0;
  kill_at_every_step(
      pristine,
      [&](Data_folder& d) {
        const fs::path copy = copies.path() / std::to_string(::getpid());
        fs::create_directory(copy);
        Book::restore_replacing_existing(d.files, d.general, d.temporary, copy_of_unpacked(unpacked.path(), copy));
      },
      [](bool finished, Data_folder& d) {
        ASSERT_EQ(d.book_names(), std::vector<std::string>{"Bog"});
        const Book book = d.open("Bog");
        const std::size_t lines = book.get_daybook().size();
        EXPECT_TRUE(lines == 1 || lines == 2) << lines;
        EXPECT_EQ(comments(book).back(), lines == 2 ? "Indlæst fra sikkerhedskopi" : "Regnskab oprettet");
        EXPECT_EQ(testing::temporaries_below(book.get_folder()), std::vector<std::string>{});
        if (finished) { EXPECT_EQ(lines, 2u); }
      },
      runs);
  EXPECT_GT(runs, 20);
}

// The export of post-close entries writes across folders: the book's list,
// emptied, and the file the user chose outside the book. Killed at every
// step, the book opens, and its entries are in the export, in the book or in
// both, never lost; a finished transfer has them in the export alone.
TEST(BookFolder, KilledTransferOfPostCloseEntriesLosesNone) {
  Data_folder pristine;
  {
    Killing_file_system without_syncs(0);
    Scoped_file_system no_syncs(without_syncs);
    pristine.create("Bog").append_post_close_daybook_entries({line("9", "Sen"), line("10", "Senere")});
    fs::create_directory(pristine.folder / "eksport");
  }
  std::set<std::string> seen;
  int runs = 0;
  kill_at_every_step(
      pristine,
      [](Data_folder& d) { d.open("Bog").transfer_post_close_daybook_entries(d.folder / "eksport" / "ud.csv"); },
      [&](bool finished, Data_folder& d) {
        const std::size_t in_book = d.open("Bog").get_post_close_entries().size();
        const fs::path exported = d.folder / "eksport" / "ud.csv";
        std::size_t in_export = 0;
        if (fs::exists(exported)) {
          std::ifstream in(exported, std::ios::binary);
          in_export = read_daybook(in).size();
        }
        EXPECT_TRUE(in_book == 2 || in_book == 0) << in_book;
        EXPECT_TRUE(in_export == 2 || in_export == 0) << in_export;
        EXPECT_GT(in_book + in_export, 0u);
        if (finished) { EXPECT_EQ(in_book, 0u); }
        seen.insert(std::to_string(in_book) + " in the book, " + std::to_string(in_export) + " exported");
      },
      runs);
  EXPECT_EQ(seen, (std::set<std::string>{"2 in the book, 0 exported", "2 in the book, 2 exported",
                                         "0 in the book, 2 exported"}));
}

void check_after_kill(bool creation, bool finished, Data_folder& data) {
  // The program starts again, and each book is opened.
  const Kolvaro_user_files restarted{data.folder.path(), "Kolvaro version 1.0.22\n", "v1.0.22"};
  for (const auto& entry : fs::directory_iterator(data.folder.path()))
    EXPECT_FALSE(is_temporary_name(entry.path().filename().native())) << entry.path();
  const std::vector<std::string> names = data.book_names();
  auto open = [&](const std::string& name) {
    Book book = data.open(name);
    EXPECT_EQ(testing::temporaries_below(book.get_folder()), std::vector<std::string>{});
    return book;
  };
  if (creation) {
    for (const std::string& name : names) {
      SCOPED_TRACE(name);
      Book book = open(name);
      if (name == "Anden") { EXPECT_EQ(book.get_lineage().size(), 2u); }
    }
    if (finished) { EXPECT_EQ(names.size(), 2u); }
  } else {
    ASSERT_EQ(names.size(), 1u);
    Book book = open(names.front());
    const std::size_t lines = book.get_daybook().size();
    EXPECT_TRUE(lines == 1 || lines == 2) << lines;
    if (lines == 2 || book.get_name() == "Omdøbt") { EXPECT_EQ(book.get_lineage().size(), 3u); }
    if (lines == 1 && book.get_name() == "Bog") { EXPECT_EQ(book.get_lineage().size(), 2u); }
    if (finished) { EXPECT_EQ(book.get_lineage().size(), 3u); }
  }
  // The next reader finished or undid what the killed one began (a folder
  // the index does not list is no book, whatever it holds).
  std::vector<fs::path> folders = {data.folder.path()};
  for (const std::string& name : names) folders.push_back(data.folder_of(name));
  for (const fs::path& folder : folders) {
    for (const auto& entry : fs::directory_iterator(folder))
      EXPECT_FALSE(entry.path().filename().string().ends_with(".replacing")) << entry.path();
  }
}

}  // namespace
}  // namespace sarnik
