// Restoring from backups: unpacking into numbered folders, a book backup that
// unpacks byte for byte, a system restore that renumbers the books and is
// byte for byte, the checks made before anything is touched, the old books
// put back after a failure at any file call, locks, and hostile archives.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <utility>

#include "foundation/checksummed_file.hpp"
#include "foundation/fault_injection.hpp"
#include "foundation/file_system.hpp"
#include "foundation/tar_header.hpp"
#include "foundation/thread_start.hpp"
#include "kolvaro_engine/backup_fixture.hpp"
#include "kolvaro_engine/backups.hpp"
#include "kolvaro_engine/book.hpp"
#include "kolvaro_engine/book_fixture.hpp"
#include "kolvaro_engine/book_owner.hpp"
#include "kolvaro_engine/folder_copy.hpp"
#include "kolvaro_engine/helper_process.hpp"
#include "kolvaro_engine/killing_file_system.hpp"
#include "kolvaro_engine/restore.hpp"
#include "kolvaro_engine/working_folders.hpp"
#include "support/replacement_record.hpp"

#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace sarnik {
namespace {

namespace fs = std::filesystem;
using test::Data_folder;
using test::error_of;
using test::tree;
using testing::read_bytes;
using testing::write_bytes;

std::set<std::string> names_in(const fs::path& folder) {
  std::set<std::string> names;
  for (const auto& entry : fs::directory_iterator(folder)) names.insert(entry.path().filename().string());
  return names;
}

// A raw entry of a hand-made archive.
struct Raw_entry {
  std::string name;
  char type;
  std::string data;
  std::string link;
  std::size_t declared_size = std::string::npos;  // npos: the data's
};

// An archive written byte by byte, so that it can hold what the program's
// writer never would.
std::string raw_archive(const std::vector<Raw_entry>& entries) {
  std::string bytes = test::expected_prefix();
  for (const Raw_entry& entry : entries) {
    tar::Header_block block{};
    std::memcpy(block.data(), entry.name.data(), std::min<std::size_t>(entry.name.size(), 99));
    std::memcpy(block.data() + 100, entry.type == '5' ? "0040777" : "0100777", 7);
    char size[12];
    const std::size_t declared = entry.declared_size != std::string::npos ? entry.declared_size : entry.data.size();
    std::snprintf(size, sizeof size, "%011llo", static_cast<unsigned long long>(declared));
    std::memcpy(block.data() + 124, size, 11);
    block[156] = entry.type;
    std::memcpy(block.data() + 157, entry.link.data(), std::min<std::size_t>(entry.link.size(), 99));
    std::memcpy(block.data() + 257, "ustar", 6);
    std::memcpy(block.data() + 263, "00", 2);
    char checksum[8];
    std::snprintf(checksum, sizeof checksum, "%06o", static_cast<unsigned>(tar::header_checksum(block)));
    std::memcpy(block.data() + 148, checksum, 7);
    bytes.append(block.data(), block.size());
    bytes += entry.data;
    bytes.append((512 - entry.data.size() % 512) % 512, '\0');
  }
  bytes.append(512, '\0');
  return bytes;
}

// A book as the program makes one (journal, lineage, every register) with
// one daybook line, and `extra_bytes` in a file of its voucher folder that no
// list names, for weight. A system restore reads every book it restores.
fs::path add_real_book(Data_folder& data, const std::string& name, std::size_t extra_bytes = 3000) {
  const General_settings general;
  const Temporary_settings temporary;
  Layout chart;
  chart.add_account(test::test_account(1000, "Salg", Account_type::income));
  chart.add_account(test::test_account(5000, "Bank", Account_type::asset, ""));
  fs::path folder;
  {
    const Book book = Book::create_new_book(
        data.files, general, temporary, name, Simple_date(2024, 1, 1), Simple_date(2024, 12, 31), chart, Vat_codes{},
        {Daybook_entry{"1", "2024-03-01", "Salg", "5000", "", "100,00", "", "1000"}}, Customers{}, {}, Invoices{},
        Debtor_accounting_data{}, {{"firmanavn", name + " ApS"}});
    folder = book.get_folder();
  }
  fs::create_directories(folder / "bilag");
  write_bytes(folder / "bilag" / "stor.pdf", "%PDF-1.4 " + test::random_bytes(extra_bytes, 7));
  return folder;
}

// The entries of an archive the program wrote, for a hand-made one to build on.
std::vector<Raw_entry> raw_entries_of(const fs::path& archive) {
  std::vector<Raw_entry> entries;
  for (const test::Archive_entry& entry : test::read_archive(archive).entries)
    entries.push_back({entry.name, entry.type, entry.data, ""});
  return entries;
}

// Everything below `folder` as an archive holds it, whatever the program's
// writer would leave out.
std::vector<Raw_entry> raw_entries_below(const fs::path& folder) {
  std::vector<Raw_entry> entries;
  for (const auto& entry : fs::recursive_directory_iterator(folder)) {
    const std::string name = entry.path().lexically_relative(folder).generic_string();
    if (entry.is_directory())
      entries.push_back({name + "/", '5', "", ""});
    else
      entries.push_back({name, '0', read_bytes(entry.path()), ""});
  }
  return entries;
}

TEST(Restore, UnpackIntoNumberedFoldersAndNothingLeftOnFailure) {
  Data_folder data;
  data.add_book("Bager");
  const fs::path archive = data.base / "bager.kolbak";
  backup_book(Book_owner(data.files, "Bager"), archive, nullptr, {}, false);
  const fs::path first = unpack_backup(archive, data.data);
  const fs::path second = unpack_backup(archive, data.data);
  EXPECT_EQ(first, temporary_directory() / "unpack1");
  EXPECT_EQ(second, temporary_directory() / "unpack2");
  // A book backup unpacks to the book's files directly, byte for byte.
  EXPECT_EQ(tree(first), tree(data.folder_of("Bager")));
  remove_quietly(first);
  remove_quietly(second);

  const std::string good = read_bytes(archive);
  const struct {
    const char* name;
    std::string bytes;
  } damaged[] = {
      {"cut in the middle", good.substr(0, good.size() / 2)},
      {"a header with a wrong checksum", [&] {
         std::string bytes = good;
         bytes[128 + 10] ^= 1;
         return bytes;
       }()},
      {"no archive at all", "just some text"},
  };
  for (const auto& c : damaged) {
    SCOPED_TRACE(c.name);
    write_bytes(data.base / "damaged.kolbak", c.bytes);
    EXPECT_THROW(unpack_backup(data.base / "damaged.kolbak", data.data), std::runtime_error);
    EXPECT_THROW(unpack_system_backup(data.base / "damaged.kolbak", data.data), std::runtime_error);
    EXPECT_TRUE(fs::is_empty(temporary_directory()));
  }
  const std::string error = error_of([&] { unpack_backup(data.base / "missing.kolbak", data.data); });
  EXPECT_EQ(error, "Filen \"" + (data.base / "missing.kolbak").string() + "\" kan ikke læses");
  EXPECT_TRUE(fs::is_empty(temporary_directory()));

  // The program's temporary folder gone from under it, a file in its place:
  // told as the start tells a temporary folder it cannot use, naming that
  // folder rather than the unpack folder's internal name, with what to do.
  const fs::path temporary = temporary_directory();
  const fs::path aside = temporary.string() + ".til-side";
  fs::rename(temporary, aside);
  write_bytes(temporary, "ikke en mappe");
  const std::string unusable = error_of([&] { unpack_backup(archive, data.data); });
  fs::remove(temporary);
  fs::rename(aside, temporary);
  EXPECT_EQ(unusable, "Den midlertidige mappe\n\"" + temporary.string() +
                          "\"\nkan ikke bruges: En del af stien er ikke en mappe.\n\nSæt miljøvariablen TMPDIR til "
                          "en mappe, du kan skrive i.");
}

// Hostile archives are refused whole: nothing lands outside the unpack
// folder, and the unpack folder is gone again.
TEST(Restore, HostileArchivesAreRefused) {
  Data_folder data;
  const fs::path outside = data.make_folder("outside");
  const fs::path temporary = temporary_directory();
  const fs::path absolute_target = outside / "absolute.txt";
  const struct {
    const char* name;
    std::vector<Raw_entry> entries;
  } cases[] = {
      {"parent folder", {{"../evil.txt", '0', "x", ""}}},
      {"parent folder further down", {{"a/", '5', "", ""}, {"a/../../evil.txt", '0', "x", ""}}},
      {"absolute name", {{absolute_target.string(), '0', "x", ""}}},
      {"symbolic link out", {{"link", '2', "", outside.string()}, {"link/evil.txt", '0', "x", ""}}},
      {"hard link", {{"hard", '1', "", "/etc/passwd"}}},
      {"device", {{"dev", '3', "", ""}}},
      {"fifo", {{"fifo", '6', "", ""}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    write_bytes(data.base / "hostile.kolbak", raw_archive(c.entries));
    EXPECT_THROW(unpack_backup(data.base / "hostile.kolbak", data.data), std::runtime_error);
    EXPECT_THROW(unpack_system_backup(data.base / "hostile.kolbak", data.data), std::runtime_error);
    EXPECT_TRUE(fs::is_empty(outside));
    EXPECT_TRUE(fs::is_empty(temporary));
    EXPECT_FALSE(fs::exists(temporary.parent_path() / "evil.txt"));
    EXPECT_FALSE(fs::exists(data.base / "evil.txt"));
  }
}

// A book moved to another disk, a link standing in its place in the data
// folder: the system backup packs it through the link as the book backup
// does, and the backup restores it with the same postings and balances.
TEST(Restore, ASystemBackupTakesABookFolderThatIsALinkAndRestoresItsBalances) {
  Data_folder data;
  General_settings general;
  general.old_voucher_days = 20000;  // the 2024 dates are not old
  const Temporary_settings temporary;
  Layout chart;
  chart.add_account(test::test_account(1000, "Salg", Account_type::income));
  chart.add_account(test::test_account(5000, "Bank", Account_type::asset, ""));
  {
    Book book = Book::create_new_book(data.files, general, temporary, "Flyttet", Simple_date(2024, 1, 1),
                                      Simple_date(2024, 12, 31), chart, Vat_codes{},
                                      {Daybook_entry{"1", "2024-03-01", "Salg", "5000", "", "1.250,75", "", "1000"},
                                       Daybook_entry{"2", "2024-03-02", "Salg", "5000", "", "99,25", "", "1000"}},
                                      Customers{}, {}, Invoices{}, Debtor_accounting_data{}, {});
    bool posted = false;
    std::set<Transaction_or_invoice_number> moved;
    book.commit_daybook_and_vouchers(book.get_daybook(), book.get_daybook_vouchers(), posted, moved);
    ASSERT_TRUE(posted);
  }
  add_real_book(data, "Hjemme");
  const fs::path other_disk = data.make_folder("anden disk") / "Flyttet";
  fs::rename(data.data / "1", other_disk);
  fs::create_symlink(other_disk, data.data / "1");
  const auto balances = [&](const std::string& name) {
    const Book book = Book::open_existing_book(data.files, general, temporary, name);
    const Journal& journal = book.get_journal();
    return std::vector<std::string>{journal.account_balance(book, Account_number{1000}).to_string(),
                                    journal.account_balance(book, Account_number{5000}).to_string(),
                                    std::to_string(journal.size())};
  };
  const std::vector<std::string> before = balances("Flyttet");
  ASSERT_EQ(before[1], "1.350,00");

  const fs::path archive = data.base / "alt.kolsysbak";
  backup_system(data.files, archive, nullptr, {});
  const auto moved_book = tree(other_disk);
  EXPECT_FALSE(Book_owner(data.files, "Flyttet").needs_backup());

  const Unpacked_system_backup unpacked = unpack_system_backup(archive, data.data);
  restore_system(data.files, unpacked.folder);
  EXPECT_FALSE(fs::is_symlink(data.data / "1"));
  EXPECT_EQ(tree(data.data / "1"), moved_book);
  EXPECT_EQ(balances("Flyttet"), before);
  EXPECT_EQ(tree(other_disk), moved_book) << "the book the link led to is left alone";
}

// A link inside a book folder that leads out of it stays refused: nothing
// outside a book goes into its backups. The refusal names the book and the
// file in words, and is no internal error.
TEST(Restore, ALinkOutOfABookFolderRefusesTheSystemBackupNamingTheBook) {
  Data_folder data;
  add_real_book(data, "Bager");
  const fs::path outside = data.make_folder("private") / "kode.txt";
  write_bytes(outside, "hemmelig");
  fs::create_symlink(outside, data.data / "1" / "bilag" / "kode.txt");
  const fs::path archive = data.base / "alt.kolsysbak";
  EXPECT_EQ(error_of([&] { backup_system(data.files, archive, nullptr, {}); }),
            "Fejl under sikkerhedskopiering af regnskabet \"Bager\":\nFilen \"" +
                (data.data / "1" / "bilag" / "kode.txt").string() +
                "\" er en henvisning til et sted uden for mappen \"" + (data.data / "1").string() +
                "\"\nog kan ikke komme med i sikkerhedskopien. Flyt filen ind i mappen.");
  EXPECT_FALSE(fs::exists(archive));
}

// A book backup with an entry more, named as no file of a book is (a line
// break, bytes that are no text), is no backup of this program's: the
// restore refuses it and writes nothing. So is a backup that declares more
// than the disk has room for (a few blocks on disk, gigabytes once
// unpacked).
TEST(Restore, ArchivesWithNamesNoBookHoldsOrNeedingMoreRoomThanIsFreeWriteNothing) {
  Data_folder data;
  add_real_book(data, "Bager");
  const fs::path backup = data.base / "bager.kolbak";
  backup_book(Book_owner(data.files, "Bager"), backup, nullptr, {}, false);
  const std::vector<Raw_entry> book = raw_entries_of(backup);
  const fs::path hostile = data.base / "hostile.kolbak";
  const std::string not_ours = "Filen \"" + hostile.string() + "\" er ikke en sikkerhedskopi fra Kolvaro: " +
                               "den indeholder et filnavn med kontroltegn eller ugyldige tegn";
  for (const std::string& name : {std::string("bilag/faktura\n1.pdf"), std::string("bilag/\xC3\x28.pdf")}) {
    SCOPED_TRACE(name);
    std::vector<Raw_entry> entries = book;
    entries.push_back({name, '0', "%PDF-1.4 x", ""});
    write_bytes(hostile, raw_archive(entries));
    EXPECT_EQ(error_of([&] { unpack_backup(hostile, data.data); }), not_ours);
    EXPECT_TRUE(fs::is_empty(temporary_directory()));
  }

  Fault_injecting_file_system layer;
  layer.limit_room(16 << 20);
  const Scoped_file_system scope(layer);
  std::vector<Raw_entry> entries = book;
  entries.push_back({"bilag/stor.pdf", '0', "", "", 64 << 20});
  // The data of the last entry and the end marker are holes in the file.
  std::string bytes = raw_archive(entries);
  bytes.resize(bytes.size() - 512);
  write_bytes(hostile, bytes);
  fs::resize_file(hostile, bytes.size() + (64 << 20) + 512);
  EXPECT_EQ(error_of([&] { unpack_backup(hostile, data.data); }),
            "Fejl under behandling af filen \"" + hostile.string() +
                "\": der er ikke plads til den på disken: udpakket fylder den 65 MB, og der er kun 16 MB ledig");
  EXPECT_TRUE(fs::is_empty(temporary_directory()));
}

// Voucher files that an earlier version posted under names holding an
// invisible format character, a mark that turns the text's direction or a
// control character beyond ASCII, one file for each (the book as that
// version left it: the files and bilag.csv written by hand). The book's
// backup and the system backup, with another book beside it, restore through
// every restore there is: the whole system, one book from the system backup
// and the book backup, each over the book and into a data folder without
// it. Every file arrives byte for byte under its name, and the book opens
// with it listed.
TEST(Restore, EveryBackupOfABookHoldingVoucherNamesOfEarlierVersionsRestores) {
  testing::Unsynced_files no_syncs;  // durability plays no part here
  const General_settings general;
  const Temporary_settings temporary;
  const struct {
    const char* name;
    const char* mark;
  } marks[] = {
      {"zero width space", "\u200B"},     {"soft hyphen", "\u00AD"},         {"byte order mark", "\uFEFF"},
      {"word joiner", "\u2060"},          {"line separator", "\u2028"},      {"paragraph separator", "\u2029"},
      {"left-to-right mark", "\u200E"},   {"right-to-left override", "\u202E"},
      {"left-to-right isolate", "\u2066"}, {"next line (a control character beyond ASCII)", "\u0085"},
  };
  Data_folder data;
  add_real_book(data, "Anden", 0);
  const fs::path folder = add_real_book(data, "Bog", 0);
  std::map<std::string, std::string> files;  // by name
  {
    fingerprint_protected_ofile list(folder / "bilag.csv");
    list << "\"bilagsnummer\";\"filnavn\";\"check\"\r\n";
    int sequence = 0;
    for (const auto& mark : marks) {
      const std::string name = "bilag 0001-" + std::to_string(++sequence) + " kvit" + mark.mark + "tering.pdf";
      files[name] = "%PDF-1.4 " + test::random_bytes(500, static_cast<unsigned>(sequence));
      write_bytes(folder / "bilag" / name, files[name]);
      list << "\"1\";\"" << name << "\";\"" << compute_fingerprint(folder / "bilag" / name) << "\"\r\n";
    }
    list.close();
  }
  const auto holds_the_files = [&](const Book& book) {
    const Vouchers& vouchers = book.get_vouchers();
    for (const auto& mark : marks) {
      SCOPED_TRACE(mark.name);
      const auto listed = std::find_if(vouchers.voucher_list().begin(), vouchers.voucher_list().end(),
                                       [&](const Voucher_record& r) { return r.filename.find(mark.mark) != std::string::npos; });
      ASSERT_NE(listed, vouchers.voucher_list().end());
      EXPECT_TRUE(vouchers.file_is_intact(*listed));
      EXPECT_EQ(read_bytes(book.get_folder() / "bilag" / listed->filename), files.at(listed->filename));
    }
    EXPECT_EQ(vouchers.voucher_list().size(), files.size());
  };
  holds_the_files(Book::open_existing_book(data.files, general, temporary, "Bog"));
  const fs::path book_backup = data.base / "bog.kolbak";
  const fs::path system_backup = data.base / "alt.kolsysbak";
  backup_book(Book_owner(data.files, "Bog"), book_backup, nullptr, {}, true);
  backup_system(data.files, system_backup, nullptr, {});

  const struct {
    const char* name;
    const fs::path& archive;
    bool system;
    bool over_the_book;
  } restores[] = {
      {"book backup over the book", book_backup, false, true},
      {"book backup without the book", book_backup, false, false},
      {"one book of the system backup over it", system_backup, true, true},
      {"one book of the system backup without it", system_backup, true, false},
  };
  for (const auto& restore : restores) {
    SCOPED_TRACE(restore.name);
    if (!restore.over_the_book) data.files.delete_book("Bog");
    fs::path unpacked;
    try {
      std::optional<Unpacked_system_backup> system;
      if (restore.system) system.emplace(unpack_system_backup(restore.archive, data.data));
      unpacked = system ? system->folder : unpack_backup(restore.archive, data.data);
      const fs::path book_folder = system ? system->user_files.get_book_folder("Bog") : unpacked;
      holds_the_files(restore.over_the_book
                          ? Book::restore_replacing_existing(data.files, general, temporary, book_folder)
                          : Book::restore_from_folder(data.files, general, temporary, book_folder));
    } catch (const std::exception& e) {
      ADD_FAILURE() << e.what();
    }
    if (!unpacked.empty()) remove_quietly(unpacked);
  }
  fs::path unpacked;
  try {
    const Unpacked_system_backup system = unpack_system_backup(system_backup, data.data);
    unpacked = system.folder;
    restore_system(data.files, system.folder);
  } catch (const std::exception& e) {
    ADD_FAILURE() << "the whole system: " << e.what();
  }
  if (!unpacked.empty()) remove_quietly(unpacked);
  EXPECT_EQ(data.files.get_book_names(), (std::vector<std::string>{"Anden", "Bog"}));
  holds_the_files(Book::open_existing_book(data.files, general, temporary, "Bog"));
  EXPECT_NO_THROW(Book::open_existing_book(data.files, general, temporary, "Anden"));
}

// The books of a backup are unpacked into the temporary folder (often in
// memory) and go on from there into the data folder: the room is measured on
// the data folder's disk as well, and too little there, or where the backup
// is unpacked, refuses the backup before anything is written.
TEST(Restore, TheRoomIsMeasuredOnTheDataFoldersDiskAsWellAsWhereTheBackupIsUnpacked) {
  Data_folder data;
  data.add_book("Bager");
  const fs::path backup = data.base / "bager.kolbak";
  backup_book(Book_owner(data.files, "Bager"), backup, nullptr, {}, false);
  const auto before = tree(data.data);
  const std::string failure = "Fejl under behandling af filen \"" + backup.string() + "\": ";
  const std::string figures = ": udpakket fylder den 1 MB, og der er kun 0 MB ledig";
  const struct {
    const char* name;
    fs::path full;
    std::string error;
  } cases[] = {
      {"the data folder's disk full", data.data, failure + "der er ikke plads til den på disken" + figures},
      {"the temporary folder full", temporary_directory(),
       failure + "der er ikke plads til at pakke den ud i \"" + (temporary_directory() / "unpack1").string() + "\"" +
           figures},
  };
  Fault_injecting_file_system layer;
  const Scoped_file_system scope(layer);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    layer.limit_room(4096, c.full);
    EXPECT_EQ(error_of([&] { unpack_backup(backup, data.data); }), c.error);
    EXPECT_EQ(error_of([&] { unpack_system_backup(backup, data.data); }), c.error);
    EXPECT_TRUE(fs::is_empty(temporary_directory()));
    EXPECT_EQ(tree(data.data), before);
  }
}

struct System_fixture {
  Data_folder data;
  fs::path archive;
  std::map<std::string, std::string> book_two, book_five;  // as they went into the backup

  // Books in folders 2 and 5 (the others deleted), settings and upload
  // files beside them, then a system backup.
  System_fixture() {
    data.add_book("Slettes 1");
    add_real_book(data, "Bager", 400'000);
    data.add_book("Slettes 3");
    data.add_book("Slettes 4");
    add_real_book(data, "Ørnen");
    for (const char* name : {"Slettes 1", "Slettes 3", "Slettes 4"}) data.files.delete_book(name);
    fs::create_directories(data.folder_of("Bager") / "bilag" / "indre");
    write_bytes(data.folder_of("Bager") / "bilag" / "indre" / "dybt.jpg", test::random_bytes(5000, 3));
    archive = data.base / "alt.kolsysbak";
    backup_system(data.files, archive, nullptr, {});
    book_two = tree(data.data / "2");
    book_five = tree(data.data / "5");
  }

  // The data folder as the restore leaves it after a backup with a newer
  // book in another place: three books now, one of them not in the backup.
  void change_the_data_folder() {
    data.files.delete_book("Bager");
    data.add_book("Ny bog");
    data.files.set_zoom(1.25);
    fs::create_directory(data.data / "up");
    write_bytes(data.data / "up" / "queued", "upload work");
  }
};

TEST(Restore, SystemRestoreRenumbersAndIsByteForByte) {
  System_fixture fixture;
  Data_folder& data = fixture.data;
  fixture.change_the_data_folder();
  const std::string settings = read_bytes(data.data / "indstillinger.csv");

  const Unpacked_system_backup unpacked = unpack_system_backup(fixture.archive, fixture.data.data);
  EXPECT_EQ(unpacked.folder, temporary_directory() / "unpack1");
  EXPECT_EQ(unpacked.user_files.get_book_names(), (std::vector<std::string>{"Bager", "Ørnen"}));
  restore_system(data.files, unpacked.folder);

  EXPECT_EQ(data.files.read_index_locked(), (std::vector<Book_index_entry>{{1, "Bager"}, {2, "Ørnen"}}));
  EXPECT_EQ(tree(data.data / "1"), fixture.book_two);
  EXPECT_EQ(tree(data.data / "2"), fixture.book_five);
  // Nothing else of the data folder is touched, and nothing is left over.
  EXPECT_EQ(names_in(data.data), (std::set<std::string>{"1", "2", "index.csv", "index.csv.checksum",
                                                        "indstillinger.csv", "indstillinger.csv.checksum", "up"}));
  EXPECT_EQ(read_bytes(data.data / "indstillinger.csv"), settings);
  EXPECT_EQ(read_bytes(data.data / "up" / "queued"), "upload work");
  // The restored books are books of this data folder.
  EXPECT_EQ(Book_owner(data.files, "Bager").read_metadata().value(book_name_label), "Bager");
  EXPECT_FALSE(Book_owner(data.files, "Ørnen").needs_backup());
}

// A bad row in the user's own index keeps no one from restoring: the row is
// left out, and the index lists exactly the backup's books afterwards.
TEST(Restore, SystemRestoreOverAnIndexWithABadRow) {
  System_fixture fixture;
  Data_folder& data = fixture.data;
  {
    fingerprint_protected_ofile out(data.data / "index.csv");
    out << "\"Kolvaro\";\"1\";\"x\"\n\"2\";\"Bager\"\n\"3\";\"Bager\"\n\"5\";\"Ørnen\"\n";
    out.close();
  }
  const Unpacked_system_backup unpacked = unpack_system_backup(fixture.archive, fixture.data.data);
  restore_system(data.files, unpacked.folder);
  EXPECT_EQ(data.files.read_index_locked(), (std::vector<Book_index_entry>{{1, "Bager"}, {2, "Ørnen"}}));
  EXPECT_EQ(tree(data.data / "1"), fixture.book_two);
  EXPECT_EQ(tree(data.data / "2"), fixture.book_five);
}

TEST(Restore, SystemRestoreOfAnEmptyBackupRemovesEveryBook) {
  Data_folder data;
  backup_system(data.files, data.base / "tom.kolsysbak", nullptr, {});
  data.add_book("Bager");
  const Unpacked_system_backup unpacked = unpack_system_backup(data.base / "tom.kolsysbak", data.data);
  restore_system(data.files, unpacked.folder);
  EXPECT_TRUE(data.files.read_index_locked().empty());
  EXPECT_EQ(names_in(data.data), (std::set<std::string>{"index.csv", "index.csv.checksum"}));
}

// The unpacked backup is checked before anything of the data folder changes.
TEST(Restore, BadBackupIsRefusedBeforeAnyChange) {
  System_fixture fixture;
  Data_folder& data = fixture.data;
  const auto before = tree(data.data);
  const fs::path elsewhere = data.make_folder("elsewhere");
  write_bytes(elsewhere / "secret.txt", "not to be copied");
  struct Case {
    const char* name;
    std::function<void(const fs::path&)> damage;
    std::string error;  // the start of the text
  };
  const Case cases[] = {
      {"not a folder", [](const fs::path& f) { fs::remove_all(f); }, "Sikkerhedskopien er ikke en systemsikkerhedskopi"},
      {"no index", [](const fs::path& f) { fs::remove(f / "index.csv"); },
       "Sikkerhedskopien er ikke en systemsikkerhedskopi"},
      {"index fails its checksum",
       [](const fs::path& f) { write_bytes(f / "index.csv.checksum", "00000000000000000000000000000000"); },
       "Konsistenscheck fejlede for filen \"index.csv\""},
      {"an empty name",
       [](const fs::path& f) {
         write_bytes(f / "index.csv", "\"Kolvaro\";\"1\";\"x\"\n\"2\";\"Bager\"\n\"5\";\" \"\n");
         fs::remove(f / "index.csv.checksum");
       },
       "Fejl under læsning af indexfil \""},
      {"a name twice",
       [](const fs::path& f) {
         write_bytes(f / "index.csv", "\"Kolvaro\";\"1\";\"x\"\n\"2\";\"Bager\"\n\"5\";\"Bager \"\n");
         fs::remove(f / "index.csv.checksum");
       },
       "Fejl under læsning af indexfil \""},
      {"a missing book folder", [](const fs::path& f) { fs::remove_all(f / "5"); },
       "Sikkerhedskopien mangler mappen til regnskabet \"Ørnen\""},
      {"a book folder that is a link", [&](const fs::path& f) {
         fs::remove_all(f / "5");
         fs::create_directory_symlink(elsewhere, f / "5");
       },
       "Sikkerhedskopien mangler mappen til regnskabet \"Ørnen\""},
      {"a link inside a book folder",
       [&](const fs::path& f) { fs::create_symlink(elsewhere / "secret.txt", f / "5" / "bilag" / "secret.txt"); },
       "Regnskabet \"Ørnen\" i systemsikkerhedskopien kan ikke indlæses:\nSikkerhedskopien indeholder en henvisning "
       "eller en speciel fil: \"bilag/secret.txt\""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const fs::path folder = unpack_backup(fixture.archive, fixture.data.data);
    c.damage(folder);
    const std::string error = error_of([&] { restore_system(data.files, folder); });
    EXPECT_TRUE(error.starts_with(c.error)) << error;
    EXPECT_EQ(tree(data.data), before);
    remove_quietly(folder);
  }
}

TEST(Restore, BookInUseElsewhereFailsBeforeAnyChange) {
  System_fixture fixture;
  Data_folder& data = fixture.data;
  fixture.change_the_data_folder();
  const auto before = tree(data.data);
  const Unpacked_system_backup unpacked = unpack_system_backup(fixture.archive, fixture.data.data);
  testing::Helper_process other([&] { return std::make_shared<Book_owner>(data.files, "Ny bog"); });
  ASSERT_TRUE(other.took());
  const std::string error = error_of([&] { restore_system(data.files, unpacked.folder); });
  EXPECT_EQ(error, "Regnskabet \"Ny bog\" er i brug: det er åbent i en anden kørende Kolvaro.");
  EXPECT_EQ(tree(data.data), before);
}

// A failure at every call of the file layer, one at a time: the restore either
// completes, or leaves the data folder exactly as it was, old books and index
// in place and no folder of the restore left behind.
TEST(Restore, FailureAtEveryFileCallPutsTheOldBooksBack) {
  Data_folder data;
  data.add_small_book("Gammel 1");
  add_real_book(data, "Bager");
  add_real_book(data, "Ørnen");
  data.files.delete_book("Gammel 1");
  const fs::path archive = data.base / "alt.kolsysbak";
  backup_system(data.files, archive, nullptr, {});
  const auto book_two = tree(data.data / "2");
  const auto book_three = tree(data.data / "3");
  data.files.delete_book("Bager");
  data.add_small_book("Ny bog");
  data.add_small_book("Anden ny bog");
  const auto original = tree(data.data);
  fs::path unpacked = unpack_backup(archive, data.data);
  const auto unpacked_original = tree(unpacked);
  // The sweep puts the data folder back after every successful round.
  const std::array operations{File_operation::open,        File_operation::write,  File_operation::close,
                              File_operation::sync,        File_operation::rename, File_operation::link,
                              File_operation::remove,      File_operation::sync_folder,
                              File_operation::sync_files,  File_operation::sync_tree};
  auto put_back_original = [&] {
    for (const auto& entry : fs::directory_iterator(data.data)) fs::remove_all(entry.path());
    for (const auto& [name, content] : original) {
      if (content == "<folder>") {
        fs::create_directories(data.data / name);
      } else {
        fs::create_directories((data.data / name).parent_path());
        write_bytes(data.data / name, content);
      }
    }
  };
  Fault_injecting_file_system layer;
  auto run = [&](File_operation operation, int n) {
    std::string error;
    {
      Scoped_file_system in_force(layer);
      layer.reset();
      if (n > 0) layer.fail_call(operation, n);
      error = error_of([&] { restore_system(data.files, unpacked); });
    }
    SCOPED_TRACE(std::string(operation_name(operation)) + " #" + std::to_string(n) + ": " + error);
    auto now_there = tree(data.data);
    // What a failed folder synchronisation may leave of the safe writer's
    // temporaries is no book file.
    std::erase_if(now_there, [](const auto& file) { return file.first.starts_with(".index.csv"); });
    if (error == "(no error)") {
      EXPECT_EQ(data.files.read_index_locked(), (std::vector<Book_index_entry>{{1, "Bager"}, {2, "Ørnen"}}));
      EXPECT_EQ(tree(data.data / "1"), book_two);
      EXPECT_EQ(tree(data.data / "2"), book_three);
      put_back_original();
      remove_quietly(unpacked);
      unpacked = unpack_backup(archive, data.data);  // the restore took its books
    } else {
      EXPECT_TRUE(layer.failed());
      EXPECT_EQ(now_there, original);
      EXPECT_EQ(tree(unpacked), unpacked_original) << "the backup's books went back";
    }
  };
  for (File_operation operation : operations) {
    run(operation, 0);
    const int clean_calls = layer.calls(operation);
    for (int n = 1; n <= clean_calls; ++n) run(operation, n);
  }
}

// The backup of a new book "Bog" in `data`, written to an archive in its
// base folder, and the book's files as they were backed up; the book itself
// is deleted again.
std::pair<fs::path, std::map<std::string, std::string>> backed_up_book(Data_folder& data,
                                                                      const General_settings& general,
                                                                      const Temporary_settings& temporary) {
  Layout chart;
  chart.add_account(Account_description(Account_number{1000}, "Salg", Account_type::income, "", "-",
                                        Account_number{}, false, ERST_account_number{}));
  const fs::path archive = data.base / "bog.kolbak";
  {
    Book book = Book::create_new_book(data.files, general, temporary, "Bog", Simple_date(2024, 1, 1),
                                      Simple_date(2024, 12, 31), chart, Vat_codes{}, {}, Customers{}, {},
                                      Invoices{}, Debtor_accounting_data{}, {{"firmanavn", "Firma ApS"}});
    // The main window closes its book before it backs it up.
  }
  backup_book(Book_owner(data.files, "Bog"), archive, nullptr, {}, true);
  auto backed_up = tree(data.folder_of("Bog"));
  data.files.delete_book("Bog");
  return {archive, std::move(backed_up)};
}

// A book backup restored through the book's own restore: the unpacked files
// arrive byte for byte (only the files the restore itself writes differ), and
// a link in the unpacked folder is refused with nothing left behind.
TEST(Restore, BookBackupThroughTheBooksOwnRestore) {
  Data_folder data;
  const General_settings general;
  const Temporary_settings temporary;
  const auto [archive, backed_up] = backed_up_book(data, general, temporary);

  fs::path unpacked = unpack_backup(archive, data.data);
  EXPECT_EQ(tree(unpacked), backed_up);
  {
    const Book book = Book::restore_from_folder(data.files, general, temporary, unpacked);
    EXPECT_EQ(book.get_name(), "Bog");
    // The files moved out of the unpacked folder; the journal kept its
    // records and took the restore's comment at its end.
    EXPECT_TRUE(fs::is_empty(unpacked));
    auto restored = tree(book.get_folder());
    auto expected = backed_up;
    const std::string journal = restored.at("posteringer.csv");
    const std::string backed_up_journal = expected.at("posteringer.csv");
    EXPECT_EQ(journal.substr(0, backed_up_journal.size()), backed_up_journal);
    EXPECT_NE(journal.find("Indlæst fra sikkerhedskopi", backed_up_journal.size()), std::string::npos);
    for (const char* written : {"posteringer.csv", "stamdata.csv", "slægtslinje.csv"}) {
      for (auto* files : {&restored, &expected}) {
        files->erase(written);
        files->erase(std::string(written) + ".checksum");
      }
    }
    EXPECT_EQ(restored, expected);
  }

  data.files.delete_book("Bog");
  remove_quietly(unpacked);
  unpacked = unpack_backup(archive, data.data);
  write_bytes(data.base / "outside.txt", "not to be copied");
  fs::create_symlink(data.base / "outside.txt", unpacked / "kontoplan.csv.link");
  const auto names_before = names_in(data.data);
  const std::string error =
      error_of([&] { Book::restore_from_folder(data.files, general, temporary, unpacked); });
  // Named by its path in the book: the unpacked folder is gone when the user
  // reads the text.
  EXPECT_EQ(error, "Sikkerhedskopien indeholder en henvisning eller en speciel fil: \"kontoplan.csv.link\"");
  EXPECT_EQ(names_in(data.data), names_before);
  EXPECT_TRUE(data.files.read_index_locked().empty());
}

// The book listed as `name` opens under that name, and a book backup and a
// system backup of it restore, after which it opens again.
void expect_opens_and_restores(Data_folder& data, const std::string& name) {
  const General_settings general;
  const Temporary_settings temporary;
  EXPECT_EQ(data.files.get_book_names(), std::vector<std::string>{name});
  EXPECT_EQ(error_of([&] {
              EXPECT_EQ(Book::open_existing_book(data.files, general, temporary, name).get_name(), name);
            }),
            "(no error)");
  const fs::path archive = data.base / "bog.kolbak";
  backup_book(Book_owner(data.files, name), archive, nullptr, {}, true);
  EXPECT_EQ(error_of([&] {
              const Book restored =
                  Book::restore_replacing_existing(data.files, general, temporary, unpack_backup(archive, data.data));
              EXPECT_EQ(restored.get_name(), name);
            }),
            "(no error)");
  const fs::path system_archive = data.base / "alt.kolsysbak";
  backup_system(data.files, system_archive, nullptr, {});
  EXPECT_EQ(error_of([&] { restore_system(data.files, unpack_system_backup(system_archive, data.data).folder); }),
            "(no error)");
  EXPECT_EQ(data.files.get_book_names(), std::vector<std::string>{name});
  EXPECT_EQ(error_of([&] { Book::open_existing_book(data.files, general, temporary, name); }), "(no error)");
}

// A book made under a name as given (pasted with a byte-order mark in front,
// holding an invisible format character, with blanks at its ends) gets the
// name that shows, in its master data as in the index, and opens and
// restores under it.
TEST(Restore, ABookIsMadeUnderTheNameItOpensAndRestoresBy) {
  const struct {
    const char* name;
    std::string given;
    std::string stored;
  } rows[] = {
      {"U+FEFF at the start", "\xEF\xBB\xBF" "Bog BOM 2025", "Bog BOM 2025"},
      {"U+FEFF after blanks", "  \xEF\xBB\xBF" "Bog BOM 2025", "Bog BOM 2025"},
      {"a zero-width space inside", "Bog\xE2\x80\x8B" "2025", "Bog2025"},
      {"a soft hyphen inside, drawn as a hyphen", "Bog\xC2\xAD" "holderi", "Bog-holderi"},
      {"a direction mark inside", "Bog \xE2\x80\xAE" "2025", "Bog 2025"},
      {"blanks at the ends", "  Bog 2025 \t", "Bog 2025"},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    Data_folder data;
    const fs::path folder = add_real_book(data, row.given);
    EXPECT_EQ(Metadata::read(metadata_file_path(folder)).value(book_name_label), row.stored);
    expect_opens_and_restores(data, row.stored);
  }
}

// Books whose names earlier versions stored as given: one with a byte-order
// mark in front in its master data (the index lists it without) opens and
// restores under the index's name; one with a zero-width space inside keeps
// it and keeps opening and restoring.
TEST(Restore, BookNamesEarlierVersionsStoredOpenAndRestore) {
  const struct {
    const char* name;
    std::string listed;
    std::string in_master_data;
  } rows[] = {
      {"U+FEFF in front in the master data", "Bog BOM 2025", "\xEF\xBB\xBF" "Bog BOM 2025"},
      {"a zero-width space inside", "Bog\xE2\x80\x8B" "2025", "Bog\xE2\x80\x8B" "2025"},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    Data_folder data;
    const fs::path folder = add_real_book(data, "Bog");
    {
      Book_owner owner(data.files, "Bog");
      data.files.rename_book(owner, row.listed);
    }
    Metadata stored = Metadata::read(metadata_file_path(folder));
    stored.set(book_name_label, row.in_master_data);
    save_metadata_file(stored, metadata_file_path(folder));
    expect_opens_and_restores(data, row.listed);
  }
}

// A system backup is refused, before anything is written, where earlier
// versions listed books that its reader (open_system_backup, here on the
// data folder itself) cannot tell apart: the refusal names them as they are
// stored. Books whose names only show alike are backed up and restore whole.
TEST(Restore, NoSystemBackupIsMadeThatItsReaderRefuses) {
  const struct {
    const char* name;
    std::vector<std::string> listed;  // in the index, also in the master data
    std::string refusal;              // empty: made and restored
  } rows[] = {
      {"one name with a byte-order mark in front",
       {"\uFEFFDobbelt BOM", "Dobbelt BOM"},
       "Regnskaberne \"<U+FEFF>Dobbelt BOM\" og \"Dobbelt BOM\"\nkan ikke skelnes fra hinanden i en "
       "systemsikkerhedskopi.\nOmdøb det ene af dem, og opret så systemsikkerhedskopien igen."},
      {"a name of byte-order marks only",
       {"Bog", "\uFEFF"},
       "Regnskabet \"<U+FEFF>\" har intet navn i en systemsikkerhedskopi.\nOmdøb det, og opret så "
       "systemsikkerhedskopien igen."},
      {"names that only show alike", {"Firma", "Firma\u00A0"}, ""},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    Data_folder data;
    std::vector<Book_index_entry> entries;
    for (const std::string& name : row.listed) {
      const fs::path folder = add_real_book(data, "Bog " + std::to_string(entries.size() + 1), 10);
      Metadata stored = Metadata::read(metadata_file_path(folder));
      stored.set(book_name_label, name);
      save_metadata_file(stored, metadata_file_path(folder));
      entries.push_back({static_cast<std::int32_t>(entries.size() + 1), name});
    }
    data.files.write_index(entries);
    const auto before = tree(data.data);
    const fs::path archive = data.base / "alt.kolsysbak";
    const std::string made = error_of([&] { backup_system(data.files, archive, nullptr, {}); });
    const std::string read = error_of([&] { open_system_backup(data.data); });
    if (!row.refusal.empty()) {
      EXPECT_EQ(made, row.refusal);
      EXPECT_NE(read, "(no error)");
      EXPECT_FALSE(fs::exists(archive));
      EXPECT_EQ(tree(data.data), before);
      continue;
    }
    EXPECT_EQ(made, "(no error)");
    EXPECT_EQ(read, "(no error)");
    EXPECT_EQ(error_of([&] { restore_system(data.files, unpack_system_backup(archive, data.data).folder); }),
              "(no error)");
    EXPECT_EQ(data.files.read_index_locked(), entries);
  }
}

// An index that a hand or an earlier version left without its sidecar and
// with a row the program leaves out (telling the user at start): the system
// backup leaves the row out too, and its own restore takes it whole, every
// listed book back as it was packed.
TEST(Restore, ASystemBackupOfAnIndexWithARowTheProgramSkipsRestoresWhole) {
  const struct {
    const char* name;
    const char* row;
  } rows[] = {
      {"a second name for folder 1", "\"1\";\"Andet navn\""},
      {"a row without a number", "\"\";\"Uden nummer\""},
      {"a name twice", "\"3\";\"Bager\""},
      {"folder 0", "\"0\";\"Nul\""},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    Data_folder data;
    add_real_book(data, "Bager", 10);
    add_real_book(data, "Ørnen", 10);
    write_bytes(data.data / "index.csv",
                "\"Kolvaro\";\"1\";\"x\"\n\"1\";\"Bager\"\n\"2\";\"Ørnen\"\n" + std::string(row.row) + "\n");
    fs::remove(data.data / "index.csv.checksum");
    ASSERT_EQ(Kolvaro_user_files(data.data, "", "").get_skipped_index_rows().size(), 1u);
    const fs::path archive = data.base / "alt.kolsysbak";
    ASSERT_EQ(error_of([&] { backup_system(data.files, archive, nullptr, {}); }), "(no error)");
    const auto bager = tree(data.data / "1");
    const auto ornen = tree(data.data / "2");
    EXPECT_EQ(error_of([&] { restore_system(data.files, unpack_system_backup(archive, data.data).folder); }),
              "(no error)");
    EXPECT_EQ(data.files.read_index_locked(), (std::vector<Book_index_entry>{{1, "Bager"}, {2, "Ørnen"}}));
    EXPECT_EQ(tree(data.data / "1"), bager);
    EXPECT_EQ(tree(data.data / "2"), ornen);
  }
}

// A file layer on which every rename out of one folder crosses file systems,
// as from a temporary folder on another disk.
class Cross_device_file_system final : public File_system {
 public:
  explicit Cross_device_file_system(fs::path from) : from_(std::move(from)) {}
  std::unique_ptr<Writable_file> open_for_writing(const fs::path& path) override {
    return real_file_system().open_for_writing(path);
  }
  std::unique_ptr<Writable_file> open_for_appending(const fs::path& path) override {
    return real_file_system().open_for_appending(path);
  }
  void rename(const fs::path& from, const fs::path& to) override {
    if (from.string().starts_with(from_.string()))
      throw std::system_error(std::make_error_code(std::errc::cross_device_link), from.string());
    real_file_system().rename(from, to);
  }
  void link(const fs::path& existing, const fs::path& new_name) override {
    real_file_system().link(existing, new_name);
  }
  void remove(const fs::path& path) override { real_file_system().remove(path); }
  void sync_folder(const fs::path& folder) override { real_file_system().sync_folder(folder); }

 private:
  fs::path from_;
};

TEST(Restore, AcrossFileSystemsTheBooksAreCopied) {
  System_fixture fixture;
  Data_folder& data = fixture.data;
  fixture.change_the_data_folder();
  const fs::path unpacked = unpack_backup(fixture.archive, fixture.data.data);
  const auto unpacked_before = tree(unpacked);
  Cross_device_file_system layer(unpacked);
  {
    Scoped_file_system in_force(layer);
    restore_system(data.files, unpacked);
  }
  EXPECT_EQ(data.files.read_index_locked(), (std::vector<Book_index_entry>{{1, "Bager"}, {2, "Ørnen"}}));
  EXPECT_EQ(tree(data.data / "1"), fixture.book_two);
  EXPECT_EQ(tree(data.data / "2"), fixture.book_five);
  EXPECT_EQ(tree(unpacked), unpacked_before) << "a copy leaves the backup as it was";
}

TEST(Restore, AcrossFileSystemsABookIsCopied) {
  Data_folder data;
  const General_settings general;
  const Temporary_settings temporary;
  const auto [archive, backed_up] = backed_up_book(data, general, temporary);
  const fs::path unpacked = unpack_backup(archive, data.data);
  Cross_device_file_system layer(unpacked);
  {
    Scoped_file_system in_force(layer);
    const Book book = Book::restore_from_folder(data.files, general, temporary, unpacked);
    EXPECT_EQ(book.get_journal().entry(book.get_journal().size() - 1).text, "Indlæst fra sikkerhedskopi");
    EXPECT_EQ(tree(book.get_folder()).at("kontoplan.csv"), backed_up.at("kontoplan.csv"));
  }
  EXPECT_EQ(tree(unpacked), backed_up) << "a copy leaves the backup as it was";
  EXPECT_EQ(data.files.get_book_names(), std::vector<std::string>{"Bog"});
  remove_quietly(unpacked);
}

// Notes, in order, the syncs asked of the file layer and where each rename
// put a file (syncs left to the kernel, as Killing_file_system does).
class Sync_log final : public File_system {
 public:
  struct Event {
    std::string what;  // "sync_files", "sync_tree" or "rename"
    fs::path path;     // the folder; for a rename the new name
  };

  std::unique_ptr<Writable_file> open_for_writing(const fs::path& path) override {
    return base().open_for_writing(path);
  }
  std::unique_ptr<Writable_file> open_for_appending(const fs::path& path) override {
    return base().open_for_appending(path);
  }
  void rename(const fs::path& from, const fs::path& to) override {
    base().rename(from, to);
    note("rename", to);
  }
  void link(const fs::path& existing, const fs::path& new_name) override { base().link(existing, new_name); }
  void remove(const fs::path& path) override { base().remove(path); }
  void sync_folder(const fs::path&) override {}
  void sync_files(std::span<const fs::path> files, std::span<const fs::path> folders) override {
    note("sync_files", files.empty() ? folders.front() : files.front());
  }
  void sync_tree(const fs::path& folder) override { note("sync_tree", folder); }

  std::vector<Event> events() const {
    const std::lock_guard lock(mutex_);
    return events_;
  }

 private:
  static File_system& base() { return testing::No_sync_file_system::instance(); }
  void note(std::string what, const fs::path& path) {
    const std::lock_guard lock(mutex_);  // the restore syncs on a thread of its own
    events_.push_back({std::move(what), fs::absolute(path).lexically_normal()});
  }
  mutable std::mutex mutex_;
  std::vector<Event> events_;
};

// A restore makes each book folder it puts in place durable where it lands,
// with a sync of that tree alone, before the index names it. For a book
// restored over its older self and for a system restore, also when no
// thread can be had for the sync meant to run beside the reading.
TEST(Restore, TheRestoredBooksAloneAreMadeDurableBeforeTheIndexNamesThem) {
  struct Case {
    const char* name;
    // Restores from the unpacked folder; returns the folders the books landed in.
    std::function<std::vector<fs::path>(Data_folder&, const fs::path&)> restore;
    bool system;
  };
  const General_settings general;
  const Temporary_settings temporary;
  const std::vector<Case> cases{
      {"book",
       [&](Data_folder& data, const fs::path& unpacked) {
         return std::vector<fs::path>{
             Book::restore_replacing_existing(data.files, general, temporary, unpacked).get_folder()};
       },
       false},
      {"system",
       [](Data_folder& data, const fs::path& unpacked) {
         restore_system(data.files, unpacked);
         return std::vector<fs::path>{data.data / "1", data.data / "2"};
       },
       true},
  };
  System_fixture fixture;  // the book case first: the system restore replaces all
  Data_folder& data = fixture.data;
  const fs::path book_archive = data.base / "bager.kolbak";
  backup_book(Book_owner(data.files, "Bager"), book_archive, nullptr, {}, false);
  for (const Case& c : cases) {
    for (const bool threads : {true, false}) {
      SCOPED_TRACE(std::string(c.name) + (threads ? "" : ", no thread to be had"));
      const fs::path unpacked = unpack_backup(c.system ? fixture.archive : book_archive, data.data);
      Sync_log log;
      std::vector<fs::path> landed;
      {
        Scoped_file_system in_force(log);
        std::optional<Scoped_thread_refusal> no_thread;
        if (!threads) no_thread.emplace();
        landed = c.restore(data, unpacked);
      }
      const std::vector<Sync_log::Event> events = log.events();
      const fs::path index = fs::absolute(data.data / "index.csv").lexically_normal();
      const auto named = std::find_if(events.rbegin(), events.rend(), [&](const Sync_log::Event& e) {
        return e.what == "rename" && e.path == index;
      });
      ASSERT_NE(named, events.rend()) << "the index was not written";
      for (const fs::path& folder : landed) {
        const fs::path wanted = fs::absolute(folder).lexically_normal();
        EXPECT_TRUE(std::any_of(events.begin(), named.base() - 1, [&](const Sync_log::Event& e) {
          return e.what == "sync_tree" && e.path == wanted;
        })) << folder;
      }
      remove_quietly(unpacked);
    }
  }
}

TEST(Restore, CopyRefusesLinksAndSpecialFiles) {
  testing::Temp_folder base;
  const fs::path from = base / "from";
  fs::create_directories(from / "sub");
  write_bytes(from / "sub" / "a.csv", "a");
  write_bytes(base / "outside.txt", "outside");
  const struct {
    const char* name;
    std::function<void()> make;
    fs::path refused;
  } cases[] = {
      {"link to a file", [&] { fs::create_symlink(base / "outside.txt", from / "sub" / "l"); }, from / "sub" / "l"},
      {"link to a folder", [&] { fs::create_directory_symlink(base.path(), from / "d"); }, from / "d"},
      {"fifo", [&] { ::mkfifo((from / "p").c_str(), 0600); }, from / "p"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    c.make();
    const std::string text = "Sikkerhedskopien indeholder en henvisning eller en speciel fil: \"" + c.refused.string() + "\"";
    EXPECT_EQ(error_of([&] { check_plain_tree(from); }), text);
    const fs::path to = base / "to";
    fs::create_directory(to);
    EXPECT_EQ(error_of([&] { copy_folder_contents(from, to); }), text);
    EXPECT_FALSE(fs::exists(to / "sub" / "l") && fs::is_regular_file(to / "sub" / "l"));
    fs::remove_all(to);
    fs::remove(c.refused);
  }
  // Plain files and folders copy byte for byte.
  fs::create_directory(base / "to");
  copy_folder_contents(from, base / "to");
  EXPECT_EQ(tree(base / "to"), tree(from));
}

// A backup may hold a file named like the safe writer's replacement record,
// with payload files beside it. Whatever it asks for, no restore (a book's
// backup; one book of a system backup; the whole system) renames a file
// outside the folders it restores, then or when the restored books are
// opened: the record is refused as damage, the restore with it, and the
// user's home and the other book stay as they were.
TEST(Restore, ARecordInABackupMovesNoFileOutsideTheRestoredBook) {
  Data_folder data;
  const General_settings general;
  const Temporary_settings temporary;
  add_real_book(data, "Bog");
  add_real_book(data, "Anden");
  const fs::path home = data.make_folder("home");
  write_bytes(home / ".bashrc", "the user's own");
  const fs::path book_archive = data.base / "bog.kolbak";
  backup_book(Book_owner(data.files, "Bog"), book_archive, nullptr, {}, true);
  const fs::path system_archive = data.base / "alt.kolsysbak";
  backup_system(data.files, system_archive, nullptr, {});
  data.files.delete_book("Bog");  // restored as a new book
  const fs::path other = data.folder_of("Anden");

  // The archive with a record named `record` and its payload in its folder
  // `at`, aimed at the user's home and at the other book's journal (by a path
  // up and out, and by its whole path).
  auto crafted = [&](const fs::path& archive, const std::string& at, const std::string& record, const std::string& to) {
    std::vector<Raw_entry> entries = raw_entries_of(archive);
    const std::string forged = "\"1\";\"2024-01-05\";\"Forfalsket\";\"5000\";\"999.999,00\"\n";
    entries.push_back({at + "payload", '0', forged, ""});
    entries.push_back({at + ".posteringer.csv.1-1.tmp", '0', forged, ""});
    entries.push_back({at + record, '0',
                       testing::whole_replacement_record(
                           {{"payload", (home / ".bashrc").string(), "payload.old"},
                            {".posteringer.csv.1-1.tmp", "../" + other.filename().string() + "/posteringer.csv",
                             ".posteringer.csv.1-1.old"},
                            {"payload", (other / "posteringer.csv.checksum").string(), "payload.old"}}),
                       ""});
    write_bytes(data.base / to, raw_archive(entries));
    return data.base / to;
  };
  const fs::path crafted_book = crafted(book_archive, "", ".stamdata.csv.replacing", "crafted.kolbak");
  const fs::path crafted_system = crafted(system_archive, "1/", ".stamdata.csv.replacing", "crafted.kolsysbak");
  const fs::path crafted_index = crafted(system_archive, "", ".index.csv.checksum.replacing", "crafted-index.kolsysbak");

  const std::string refused = "Konsistenscheck fejlede for filen \"";
  const struct {
    const char* name;
    std::function<void()> restore;
    std::string error_start;
    std::string record;
  } cases[] = {
      {"a book's backup as a new book",
       [&] {
         const fs::path unpacked = unpack_backup(crafted_book, data.data);
         Book::restore_from_folder(data.files, general, temporary, unpacked);
       },
       refused, ".stamdata.csv.replacing"},
      {"one book of a system backup",
       [&] {
         const Unpacked_system_backup unpacked = unpack_system_backup(crafted_system, data.data);
         Book::restore_from_folder(data.files, general, temporary, unpacked.user_files.get_book_folder("Bog"));
       },
       refused, ".stamdata.csv.replacing"},
      {"the whole system",
       [&] {
         const Unpacked_system_backup unpacked = unpack_system_backup(crafted_system, data.data);
         restore_system(data.files, unpacked.folder);
       },
       "Regnskabet \"Bog\" i systemsikkerhedskopien kan ikke indlæses:\n" + refused, ".stamdata.csv.replacing"},
      {"a system backup with the record beside its index",
       [&] {
         const Unpacked_system_backup unpacked = unpack_system_backup(crafted_index, data.data);
         restore_system(data.files, unpacked.folder);
       },
       refused, ".index.csv.checksum.replacing"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const auto home_before = tree(home);
    const auto data_before = tree(data.data);
    const std::string error = error_of(c.restore);
    // After a restore the user opens the books.
    if (error == "(no error)") {
      for (const std::string& name : data.files.get_book_names())
        error_of([&] { Book::open_existing_book(data.files, general, temporary, name); });
    }
    EXPECT_TRUE(error.starts_with(c.error_start)) << error;
    EXPECT_NE(error.find(c.record + "\""), std::string::npos) << error;
    EXPECT_EQ(tree(home), home_before);
    EXPECT_EQ(tree(data.data), data_before);
    for (const auto& entry : fs::directory_iterator(temporary_directory())) remove_quietly(entry.path());
  }
}

// A system restore reads every book of the backup as opening it would before
// it moves one: a book that would not open (one digit of its journal changed,
// the archive still well formed; its lineage gone; a register gone with its
// sidecar left; a voucher folder gone) refuses the whole restore, naming the
// book and the file by its path in the book (never the unpacked folder, gone
// by then), in Danish, a file the backup lacks told as missing, and telling
// that the other books can be restored one at a time; the data folder stays
// byte for byte.
TEST(Restore, SystemRestoreRefusesABackupWithABookThatDoesNotOpen) {
  System_fixture fixture;
  Data_folder& data = fixture.data;
  fixture.change_the_data_folder();
  const auto without = [](const std::string& prefix) {
    return [prefix](std::vector<Raw_entry>& entries) {
      std::erase_if(entries, [&](const Raw_entry& entry) { return entry.name.starts_with(prefix); });
    };
  };
  const struct {
    const char* name;
    std::function<void(std::vector<Raw_entry>&)> damage;
    std::string reason;  // its start; for what is missing the whole reason
  } cases[] = {
      {"one digit of the journal changed",
       [](std::vector<Raw_entry>& entries) {
         for (Raw_entry& entry : entries) {
           if (entry.name != "5/posteringer.csv") continue;
           const std::size_t at = entry.data.find_first_of("0123456789", entry.data.find('\n'));
           entry.data[at] = entry.data[at] == '9' ? '0' : static_cast<char>(entry.data[at] + 1);
         }
       },
       "Fejl ved læsning af fil med posteringer, \"posteringer.csv\":\n"},
      {"the lineage and its sidecar gone", without("5/slægtslinje.csv"), "Fejl ved læsning af slægtslinjefil \""},
      {"the customers gone, their sidecar left",
       [](std::vector<Raw_entry>& entries) {
         std::erase_if(entries, [](const Raw_entry& entry) { return entry.name == "5/kunder.csv"; });
       },
       "Fejl ved læsning af fil med kunderegister, \"kunder.csv\":\nSikkerhedskopien mangler filen \"kunder.csv\""},
      {"the voucher folder gone", without("5/bilag/"), "Bilagsmappen \"bilag\" mangler"},
      {"the daybook's voucher folder gone", without("5/kladdebilag/"), "Kladdebilagsmappen \"kladdebilag\" mangler"},
  };
  const std::string hint =
      "\n\nDe andre regnskaber i systemsikkerhedskopien kan indlæses ét ad gangen med \"Enkelt regnskab fra "
      "systemsikkerhedskopi\".";
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<Raw_entry> entries = raw_entries_of(fixture.archive);
    const std::size_t count = entries.size();
    c.damage(entries);
    write_bytes(data.base / "skadet.kolsysbak", raw_archive(entries));
    ASSERT_TRUE(entries.size() < count || read_bytes(data.base / "skadet.kolsysbak").size() ==
                                               read_bytes(fixture.archive).size());
    const auto before = tree(data.data);
    const auto names_before = names_in(data.data);
    const Unpacked_system_backup unpacked = unpack_system_backup(data.base / "skadet.kolsysbak", data.data);
    const std::string error = error_of([&] { restore_system(data.files, unpacked.folder); });
    EXPECT_TRUE(error.starts_with("Regnskabet \"Ørnen\" i systemsikkerhedskopien kan ikke indlæses:\n" + c.reason))
        << error;
    EXPECT_TRUE(error.ends_with(hint)) << error;
    if (c.reason.find("mangler") != std::string::npos) {
      EXPECT_EQ(error.size(), error.find(c.reason) + c.reason.size() + hint.size()) << error;
    }
    EXPECT_EQ(error.find(temporary_directory().string()), std::string::npos) << error;
    EXPECT_EQ(error.find("filesystem error"), std::string::npos) << error;
    EXPECT_EQ(tree(data.data), before);
    EXPECT_EQ(names_in(data.data), names_before);
    remove_quietly(unpacked.folder);
  }
}

// Counts the calls of the file layer as Killing_file_system does (syncs
// left to the kernel) and notes the calls that make and remove a replacement
// record: a writer killed at a call between them leaves one behind.
class Record_window final : public File_system {
 public:
  int made = 0, removed = 0;

  std::unique_ptr<Writable_file> open_for_writing(const fs::path& path) override {
    step(path, made);
    return std::make_unique<File>(*this, base().open_for_writing(path));
  }
  std::unique_ptr<Writable_file> open_for_appending(const fs::path& path) override {
    step(path);
    return std::make_unique<File>(*this, base().open_for_appending(path));
  }
  void rename(const fs::path& from, const fs::path& to) override {
    step(from);
    base().rename(from, to);
  }
  void link(const fs::path& existing, const fs::path& new_name) override {
    step(existing);
    base().link(existing, new_name);
  }
  void remove(const fs::path& path) override {
    step(path, removed);
    base().remove(path);
  }
  void sync_folder(const fs::path& folder) override { step(folder); }

 private:
  static File_system& base() { return testing::No_sync_file_system::instance(); }
  void step(const fs::path&) { ++calls_; }
  void step(const fs::path& path, int& noted) {
    ++calls_;
    if (path.filename().string().ends_with(".replacing") && noted == 0) noted = calls_;
  }
  class File final : public Writable_file {
   public:
    File(Record_window& owner, std::unique_ptr<Writable_file> file) : owner_(owner), file_(std::move(file)) {}
    void append(std::string_view data) override {
      ++owner_.calls_;
      file_->append(data);
    }
    void sync() override { ++owner_.calls_; }
    void close() override {
      ++owner_.calls_;
      file_->close();
    }

   private:
    Record_window& owner_;
    std::unique_ptr<Writable_file> file_;
  };
  int calls_ = 0;
};

// A backup of a book whose save a writer was killed in, at every step that
// leaves a replacement record: the book restores whole and in the state that
// opening it would have completed. Both as the program backs it up now, and
// as an earlier version packed the folder, temporaries, a lock file and all
// (a stray temporary and the lock file are left out of the restored book).
TEST(Restore, ABookLeftHalfSavedByAKilledWriterRestoresAndCompletes) {
  const General_settings general;
  const Temporary_settings temporary;
  Data_folder pristine;
  {
    testing::Killing_file_system without_syncs(0);
    Scoped_file_system no_syncs(without_syncs);
    add_real_book(pristine, "Bog");
  }
  const std::vector<Daybook_entry> saved = {Daybook_entry{"7", "2024-03-02", "Ny", "5000", "", "7,00", "", "1000"},
                                            Daybook_entry{"8", "2024-03-03", "Ny", "5000", "", "8,00", "", "1000"}};
  Record_window window;
  {
    Data_folder data;
    fs::copy(pristine.data, data.data, fs::copy_options::recursive | fs::copy_options::overwrite_existing);
    Scoped_file_system scope(window);
    Book::open_existing_book(data.files, general, temporary, "Bog").update_daybook(saved);
  }
  ASSERT_GT(window.made, 0);
  ASSERT_GT(window.removed, window.made);
  int records = 0;
  testing::Unsynced_files no_syncs;  // durability plays no part here
  for (int n = window.made + 1; n <= window.removed; ++n) {
    SCOPED_TRACE("killed at call " + std::to_string(n));
    Data_folder data;
    fs::copy(pristine.data, data.data, fs::copy_options::recursive | fs::copy_options::overwrite_existing);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      testing::Killing_file_system killer(n);
      Scoped_file_system scope(killer);
      try {
        Book::open_existing_book(data.files, general, temporary, "Bog").update_daybook(saved);
      } catch (...) {
        ::_exit(2);
      }
      ::_exit(0);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << status;
    const fs::path folder = data.folder_of("Bog");
    fs::path record;
    for (const auto& entry : fs::directory_iterator(folder))
      if (entry.path().filename().string().ends_with(".replacing")) record = entry.path();
    ASSERT_FALSE(record.empty());
    ++records;
    // A whole record is completed to the new state, one cut short undone.
    const std::size_t lines = read_bytes(record).find("\nend ") != std::string::npos ? 2 : 1;

    std::vector<Raw_entry> as_it_was = raw_entries_below(folder);
    as_it_was.push_back({"~bilag.lock", '0', "", ""});
    as_it_was.push_back({".kassekladde.csv.99999-1.tmp", '0', "stray", ""});
    write_bytes(data.base / "tidligere.kolbak", raw_archive(as_it_was));
    backup_book(Book_owner(data.files, "Bog"), data.base / "nu.kolbak", nullptr, {}, true);
    for (const char* archive : {"tidligere.kolbak", "nu.kolbak"}) {
      SCOPED_TRACE(archive);
      const fs::path unpacked = unpack_backup(data.base / archive, data.data);
      try {
        const Book book = Book::restore_replacing_existing(data.files, general, temporary, unpacked);
        EXPECT_EQ(book.get_daybook().size(), lines);
        for (const auto& entry : fs::recursive_directory_iterator(book.get_folder())) {
          const std::string name = entry.path().filename().string();
          EXPECT_FALSE(is_temporary_name(name) || name.ends_with(".replacing") || name.starts_with("~")) << name;
        }
      } catch (const std::exception& e) {
        ADD_FAILURE() << e.what();
      }
      remove_quietly(unpacked);
    }
  }
  EXPECT_GT(records, 10);  // through the renames, not past them
}

}  // namespace
}  // namespace sarnik
