// The daybook's voucher list: attaching, numbering, renaming and removing
// files, the list file, loading with its repairs, and failures of the file
// layer at every step.
#include <gtest/gtest.h>

#include "foundation/checksummed_file.hpp"
#include "foundation/fault_injection.hpp"
#include "foundation/file_system.hpp"
#include "kolvaro_engine/daybook_vouchers.hpp"
#include "support/captured_log.hpp"
#include "voucher_fixture.hpp"

namespace sarnik {
namespace {

namespace fs = std::filesystem;
using testing::error_of;
using testing::make_file;
using testing::read_bytes;
using testing::Temp_folder;
using testing::write_bytes;

Transaction_or_invoice_number key(const char* text) { return Transaction_or_invoice_number(text); }

// A book folder with a daybook voucher list and a folder of files to attach.
struct Book_folder {
  // Members are built in the order they stand here: the paths need the folder, and the voucher
  // list needs the paths. Being first, this one is also destroyed last, after the folder.
  testing::Unsynced_files unsynced;
  Temp_folder folder;
  fs::path list_file = folder / "kladdebilag.csv";
  fs::path voucher_folder = folder / "kladdebilag";
  fs::path outside = folder / "hentet";
  // With version 0 the load succeeds although neither the list file nor the voucher folder exists
  // yet.
  Daybook_vouchers vouchers = Daybook_vouchers::load(list_file, voucher_folder, 0);

  Book_folder() { fs::create_directory(outside); }

  // The file's name is added after the leading bytes, so two names never give the same content,
  // while the same name with the same bytes gives an identical file when made again.
  fs::path file(const std::string& name, const std::string& bytes = testing::pdf_bytes()) {
    return make_file(outside, name, bytes + name);
  }
  // Adding returns only the shown name and whether it was cut, so the record is found afterwards
  // as the one with the highest sequence number under the key. The result is a copy and does not
  // follow later changes to the list.
  Daybook_voucher_record attach(const char* key_text, const std::string& name) {
    vouchers.add(key(key_text), file(name));
    for (const auto& r : vouchers.voucher_list())
      if (r.transaction_number == key(key_text) && r.sequence_number == vouchers.last_sequence_number(key(key_text)))
        return r;
    throw std::logic_error("not attached");
  }
  // Reads the files on disk into a separate list, to be compared with the one in memory. Although
  // const, it can change the disk: loading deletes stored files that no line names, so a check for
  // stray files with stored() has to come before it.
  Daybook_vouchers reload() const { return Daybook_vouchers::load(list_file, voucher_folder, 4); }
  std::set<std::string> stored() const {
    std::set<std::string> names;
    for (const auto& entry : fs::directory_iterator(voucher_folder)) names.insert(entry.path().filename().string());
    return names;
  }
  // Comparing this set with stored() checks both directions at once: no record without its file,
  // and no file without its record.
  std::set<std::string> proxies(const Daybook_vouchers& list) const {
    std::set<std::string> names;
    for (const auto& r : list.voucher_list()) names.insert(r.proxy_filename);
    return names;
  }
  // Writes a list file with its sidecar.
  void write_list(const std::string& content) const {
    fs::create_directories(voucher_folder);
    write_bytes(list_file, content);
    // The fingerprint is made from the finished file, so it must come after the content. Without
    // the sidecar the load refuses the list before any line is judged.
    write_fingerprint(list_file);
  }
};

// Rows keep the order of the list, so comparing them also checks the sorting. The proxy name is
// left out because it is generated and a test cannot know it beforehand; tests that care about it
// compare it separately.
std::vector<std::string> summary(const Daybook_vouchers& list) {
  std::vector<std::string> rows;
  for (const auto& r : list.voucher_list())
    rows.push_back(r.transaction_number.to_string() + "/" + std::to_string(r.sequence_number) + "/" +
                   r.original_filename.string());
  return rows;
}

// Accepts 36 characters followed by the extension: lower-case hex digits with dashes at places 8,
// 13, 18 and 23, which gives groups of 8, 4, 4, 4 and 12. Upper-case digits are refused.
bool is_uuid_name(const std::string& name, const std::string& extension) {
  if (name.size() != 36 + extension.size() || !name.ends_with(extension)) return false;
  for (std::size_t i = 0; i < 36; ++i) {
    const char c = name[i];
    const bool dash = i == 8 || i == 13 || i == 18 || i == 23;
    if (dash ? c != '-' : !((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return false;
  }
  return true;
}

// The source is copied, not moved, and its name lives on only in the record, where the extension
// is put in lower case: "Faktura (kopi).PDF" is listed as "Faktura (kopi).pdf".
TEST(DaybookVouchers, AttachingStoresACopyUnderAProxyName) {
  Book_folder book;
  EXPECT_TRUE(book.vouchers.folder_valid());
  const auto source = book.file("Faktura (kopi).PDF");
  const auto result = book.vouchers.add(key("12"), source);
  EXPECT_FALSE(result.truncated);
  EXPECT_EQ(result.name, "Faktura (kopi)");
  ASSERT_EQ(book.vouchers.voucher_list().size(), 1u);
  const Daybook_voucher_record& record = *book.vouchers.voucher_list().begin();
  EXPECT_EQ(record.transaction_number, key("12"));
  EXPECT_EQ(record.sequence_number, 1);
  EXPECT_EQ(record.original_filename, "Faktura (kopi).pdf");
  EXPECT_TRUE(is_uuid_name(record.proxy_filename, ".pdf")) << record.proxy_filename;
  EXPECT_EQ(read_bytes(book.voucher_folder / record.proxy_filename), read_bytes(source));
  EXPECT_TRUE(fs::exists(source));
  EXPECT_EQ(book.stored(), (std::set<std::string>{record.proxy_filename}));

  // The limit applies to the name without its extension: of 70 letters 66 are kept, and ".png" is
  // added to them in the list. The empty key is accepted and counted like another.
  const auto long_name = book.vouchers.add(Transaction_or_invoice_number(), book.file(std::string(70, 'x') + ".png",
                                                                                     testing::png_bytes()));
  EXPECT_TRUE(long_name.truncated);
  EXPECT_EQ(long_name.name, std::string(66, 'x'));
  EXPECT_EQ(book.vouchers.count(Transaction_or_invoice_number()), 1);

  // The type is judged by the content, as the name does end in .pdf. The refused file must leave
  // no record, so the count below stays at two.
  EXPECT_EQ(error_of([&] { book.vouchers.add(key("12"), book.file("notat.pdf", "just text")); }),
            "Filen " + (book.outside / "notat.pdf").string() + " er ikke af typen pdf, tiff, jpg, png eller webp");
  EXPECT_EQ(book.vouchers.voucher_list().size(), 2u);
}

// Names that would show as another name, or as none: a mark that turns the
// text's direction is dropped like any refused character, and a name with
// nothing left before its extension keeps one, in the list and in the
// stored file alike.
TEST(DaybookVouchers, NamesThatShowOtherThanTheyHoldAreCleaned) {
  Book_folder book;
  const struct {
    const char* name;
    std::string file_name;
    std::string listed;
    std::string stem_shown;
  } rows[] = {
      {"right-to-left override", "faktura\u202Egpj.pdf", "fakturagpj.pdf", "fakturagpj"},
      {"isolate around the name", "\u2067kvittering\u2069.pdf", "kvittering.pdf", "kvittering"},
      {"refused characters only", "*?.pdf", "unavngivet.pdf", "unavngivet"},
      {"a mark only", "\u202E.pdf", "unavngivet.pdf", "unavngivet"},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    const auto added = book.vouchers.add(key("7"), book.file(row.file_name));
    EXPECT_EQ(added.name, row.stem_shown);
    const Daybook_voucher_record& record = *book.vouchers.voucher_list().rbegin();
    EXPECT_EQ(record.original_filename.string(), row.listed);
    EXPECT_EQ(record.original_filename.extension(), ".pdf");
    EXPECT_TRUE(is_uuid_name(record.proxy_filename, ".pdf")) << record.proxy_filename;
  }
  // The last two rows end up with the same listed name, yet each has a stored file of its own,
  // because stored files are told apart by their proxy names.
  EXPECT_EQ(book.stored().size(), std::size(rows));
}

TEST(DaybookVouchers, ListFileByteForByte) {
  Book_folder book;
  book.vouchers.add(key("7"), book.file("b.pdf"));
  // The quotes are dropped from this name but the semicolon stays, so the list file must quote the
  // field to keep it in one piece.
  book.vouchers.add(key("F3"), book.file("a;\"x\".pdf"));
  book.vouchers.add(Transaction_or_invoice_number(), book.file("ingen.jpg", testing::jpeg_bytes()));
  book.vouchers.add(key("7"), book.file("a.pdf"));
  std::string expected = "\"bilagsnummer\";\"sekvens\";\"oprindeligt filnavn\";\"lagringsfilnavn\"\n";
  // Invalid key first, then by number; within a key by original name.
  std::vector<std::string> rows;
  // The expected bytes are built from the list itself, since the proxy names are generated. That
  // alone would accept a wrong order, so the rows are also collected and compared with a fixed
  // sequence, where "7/2/a.pdf" before "7/1/b.pdf" shows that the name goes before the sequence
  // number.
  for (const auto& r : book.vouchers.voucher_list()) {
    const std::string number = r.transaction_number.to_string();
    expected += (number.empty() ? "" : "\"" + number + "\"") + ";\"" + std::to_string(r.sequence_number) + "\";\"" +
                r.original_filename.string() + "\";\"" + r.proxy_filename + "\"\n";
    rows.push_back(number + "/" + std::to_string(r.sequence_number) + "/" + r.original_filename.string());
  }
  EXPECT_EQ(rows, (std::vector<std::string>{"/1/ingen.jpg", "7/2/a.pdf", "7/1/b.pdf", "F3/1/a;x.pdf"}));
  EXPECT_EQ(read_bytes(book.list_file), expected);
  EXPECT_TRUE(validate_fingerprint(book.list_file, false));
  EXPECT_EQ(summary(book.reload()), summary(book.vouchers));
}

TEST(DaybookVouchers, SequenceNumbersFollowTheHighestOfTheKey) {
  Book_folder book;
  const auto first = book.attach("7", "a.pdf");
  const auto second = book.attach("7", "b.pdf");
  EXPECT_EQ(first.sequence_number, 1);
  EXPECT_EQ(second.sequence_number, 2);
  EXPECT_EQ(book.vouchers.count(key("7")), 2);
  EXPECT_EQ(book.vouchers.last_sequence_number(key("8")), 0);
  EXPECT_EQ(book.vouchers.count(key("8")), 0);

  // Numbers 1 and 2 are in use and 1 is removed. The next is 3, one more than the highest, so a
  // gap is not filled and the count of files, now one, is not used.
  book.vouchers.remove(first);
  EXPECT_EQ(book.attach("7", "c.pdf").sequence_number, 3);

  Book_folder other;
  other.attach("7", "a.pdf");
  const auto highest = other.attach("7", "b.pdf");
  // Removing the highest number frees it: only 1 is left, so the next file gets 2 again.
  other.vouchers.remove(highest);
  EXPECT_EQ(other.attach("7", "c.pdf").sequence_number, 2);
}

TEST(DaybookVouchers, ChangingTheKey) {
  Book_folder book;
  book.attach("9", "a.pdf");
  book.attach("9", "b.pdf");
  const auto moving = book.attach("4", "c.pdf");
  book.attach("4", "d.pdf");
  // Key 9 already holds 1 and 2, so the moved record becomes 3 there. Only the list changes; the
  // stored file keeps its proxy name. The returned record is the one to go on with, since the old
  // copy still carries key 4.
  const auto moved = book.vouchers.change_transaction_number(moving, key("9"));
  EXPECT_EQ(moved.transaction_number, key("9"));
  EXPECT_EQ(moved.sequence_number, 3);
  EXPECT_EQ(moved.proxy_filename, moving.proxy_filename);
  EXPECT_EQ(book.stored().size(), 4u);
  // Back again: one more than the highest left under 4 (which holds 2).
  const auto back = book.vouchers.change_transaction_number(moved, key("4"));
  EXPECT_EQ(back.sequence_number, 3);
  EXPECT_EQ(summary(book.reload()),
            (std::vector<std::string>{"4/3/c.pdf", "4/2/d.pdf", "9/1/a.pdf", "9/2/b.pdf"}));
}

// The extension comes from the record, not from what is typed. The 66 byte limit is applied before
// it is added, so the longest result here is 70 bytes. Sequence number and proxy name stay the
// same, so the stored file is not touched.
TEST(DaybookVouchers, RenamingKeepsTheExtension) {
  struct Case {
    const char* name;
    std::string typed;
    std::string result;
  };
  const Case cases[] = {
      {"no extension typed", "Kvittering marts", "Kvittering marts.pdf"},
      {"another extension typed", "Kvittering.jpg", "Kvittering.pdf"},
      {"refused characters dropped", "a:b*c", "abc.pdf"},
      {"only the name part", "mappe/kvittering", "kvittering.pdf"},
      {"cut to 66 bytes", std::string(70, 'k'), std::string(66, 'k') + ".pdf"},
  };
  for (const Case& c : cases) {
    Book_folder book;
    const auto record = book.attach("5", "scan.pdf");
    const auto renamed = book.vouchers.change_original_filename(record, c.typed);
    EXPECT_EQ(renamed.original_filename.string(), c.result) << c.name;
    EXPECT_EQ(renamed.sequence_number, 1) << c.name;
    EXPECT_EQ(renamed.proxy_filename, record.proxy_filename) << c.name;
    EXPECT_EQ(summary(book.reload()), (std::vector<std::string>{"5/1/" + c.result})) << c.name;
  }
}

TEST(DaybookVouchers, AddingAnotherList) {
  Book_folder invoice;
  invoice.attach("F1", "bilag.pdf");
  invoice.attach("F1", "følgeseddel.pdf");
  Book_folder book;
  book.attach("F1", "faktura.pdf");
  // The other list's files are copied under their own keys and numbered on from the highest one
  // here. F1 already holds 1, so bilag.pdf, first by name, gets 2 and følgeseddel.pdf gets 3. The
  // other list keeps its records and files.
  const auto result = book.vouchers.add(invoice.vouchers);
  EXPECT_FALSE(result.truncated);
  EXPECT_EQ(result.name, "");
  EXPECT_EQ(summary(book.vouchers),
            (std::vector<std::string>{"F1/2/bilag.pdf", "F1/1/faktura.pdf", "F1/3/følgeseddel.pdf"}));
  EXPECT_EQ(book.stored(), book.proxies(book.vouchers));
  EXPECT_EQ(invoice.stored(), invoice.proxies(invoice.vouchers));
  EXPECT_EQ(invoice.vouchers.voucher_list().size(), 2u);
  EXPECT_EQ(summary(book.reload()), summary(book.vouchers));

  // Adding a list to itself breaks a precondition and ends the process instead of throwing, so the
  // statement is run in a child process and the text it leaves is matched.
  EXPECT_DEATH(book.vouchers.add(book.vouchers), "voucher_folder != other.voucher_folder");
}

TEST(DaybookVouchers, CopyingOut) {
  Book_folder book;
  const auto a = book.attach("1", "faktura.pdf");
  book.attach("2", "faktura.pdf");
  book.attach("3", "kvittering.pdf");
  const fs::path target = book.folder / "ud";
  fs::create_directory(target);
  make_file(target, "kvittering.pdf", "already here");
  // Names can clash in two ways here: two records share faktura.pdf, and kvittering.pdf is already
  // in the target. Either way the later copy gets "(1)" before its extension and nothing is
  // overwritten.
  book.vouchers.copy_all_noclobber(target);
  EXPECT_EQ(book.folder.names().count("ud"), 1u);
  std::set<std::string> names;
  for (const auto& entry : fs::directory_iterator(target)) names.insert(entry.path().filename().string());
  EXPECT_EQ(names, (std::set<std::string>{"faktura.pdf", "faktura(1).pdf", "kvittering.pdf", "kvittering(1).pdf"}));
  EXPECT_EQ(read_bytes(target / "kvittering.pdf"), "already here");
  // Both records named faktura.pdf were made from identical bytes, so this holds whichever of them
  // got the plain name.
  EXPECT_EQ(read_bytes(target / "faktura.pdf"), read_bytes(book.outside / "faktura.pdf"));

  book.vouchers.copy(a, book.folder / "vist.pdf");
  EXPECT_EQ(read_bytes(book.folder / "vist.pdf"), read_bytes(book.voucher_folder / a.proxy_filename));
  // Copying a single record goes to exactly the path given. If that is taken it fails and leaves
  // the file as it was, rather than choosing another name.
  const std::string refused = error_of([&] { book.vouchers.copy(a, target / "kvittering.pdf"); });
  EXPECT_TRUE(refused.find("copy_file") != std::string::npos) << refused;
  EXPECT_EQ(read_bytes(target / "kvittering.pdf"), "already here");
}

TEST(DaybookVouchers, ClearingRemovesEveryFile) {
  Book_folder book;
  book.attach("1", "a.pdf");
  // A file under the empty key is included, to show that clearing does not pass over records
  // without a number.
  book.attach("", "b.pdf");
  book.vouchers.clear();
  EXPECT_TRUE(book.vouchers.empty());
  EXPECT_TRUE(book.stored().empty());
  EXPECT_TRUE(book.reload().empty());
  Daybook_vouchers unbound;
  EXPECT_FALSE(unbound.folder_valid());
  unbound.clear();  // nothing to do, nothing to write
}

TEST(DaybookVouchers, ProxyRemovedOutsideTheProgram) {
  Book_folder book;
  const auto gone = book.attach("1", "a.pdf");
  const auto kept = book.attach("1", "b.pdf");
  fs::remove(book.voucher_folder / gone.proxy_filename);
  // A stored file that is already gone does not stop the removal. It gives one warning naming the
  // file, and the record still leaves the saved list, as the reload shows.
  const auto lines = testing::captured_log(logging::severity_level::warning, [&] { book.vouchers.remove(gone); });
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_EQ(lines[0].severity, "warning");
  EXPECT_TRUE(lines[0].text.find(gone.proxy_filename) != std::string::npos) << lines[0].text;
  EXPECT_EQ(summary(book.reload()), (std::vector<std::string>{"1/2/b.pdf"}));

  fs::remove(book.voucher_folder / kept.proxy_filename);
  // The same holds for the removal that does not save. Only the list in memory is checked
  // afterwards.
  book.vouchers.remove_no_save(kept);
  EXPECT_TRUE(book.vouchers.empty());
}

TEST(DaybookVouchers, LoadingRepairs) {
  // A missing file under a valid key fails the load; under an invalid key the
  // line is dropped with a report; a file no line names is deleted with one.
  Book_folder book;
  fs::create_directory(book.voucher_folder);
  make_file(book.voucher_folder, "p1.pdf", "x");
  make_file(book.voucher_folder, "forældreløs.pdf", "x");
  book.write_list("bilagsnummer;sekvens;oprindeligt filnavn;lagringsfilnavn\n5;1;faktura.pdf;p1.pdf\n"
                  ";1;uden nummer.pdf;mangler.pdf\n");
  testing::Captured_internal_errors reports;
  const Daybook_vouchers loaded = book.reload();
  EXPECT_EQ(summary(loaded), (std::vector<std::string>{"5/1/faktura.pdf"}));
  // The reports come in this order because the lines are gone through before the folder is
  // searched for files that no line names.
  EXPECT_EQ(reports.texts,
            (std::vector<std::string>{"I kladdebilagsfiler mangler filen \"mangler.pdf\"\nhørende til bilag ",
                                      "Konsistenscheck for kladdebilag fejlede:\n\"forældreløs\" bilagsfil: "
                                      "\"forældreløs.pdf\"\nFilen slettes"}));
  EXPECT_EQ(book.stored(), (std::set<std::string>{"p1.pdf"}));

  book.write_list("x\n5;1;faktura.pdf;p1.pdf\n7;1;væk.pdf;væk.pdf\n");
  EXPECT_EQ(error_of([&] { book.reload(); }),
            "Fejl i kladdebilagsliste linje 3: Fil \"væk.pdf\" hørende til bilag 7 mangler");
}

TEST(DaybookVouchers, LoadingRefusesBadLines) {
  struct Case {
    const char* name;
    std::string lines;
    std::string error;  // empty: loads
  };
  const Case cases[] = {
      {"any header", "what ever;;\n5;1;a.pdf;p1.pdf\n", ""},
      {"tab separated", "h\th\th\th\n5\t1\ta.pdf\tp1.pdf\n", ""},
      {"empty lines count", "h\n\n\n5;abc;a.pdf;p1.pdf\n", "Fejl i kladdebilagsliste linje 4: sekvensen \"abc\" er ikke et tal"},
      {"trailing text after digits", "h\n5;12x;a.pdf;p1.pdf\n", ""},
      {"sign and digits", "h\n5;-3;a.pdf;p1.pdf\n", ""},
      {"sequence out of range", "h\n5;2147483648;a.pdf;p1.pdf\n",
       "Fejl i kladdebilagsliste linje 2: sekvensen \"2147483648\" er for stor"},
      {"far out of range", "h\n5;99999999999999999999999;a.pdf;p1.pdf\n",
       "Fejl i kladdebilagsliste linje 2: sekvensen \"99999999999999999999999\" er for stor"},
      {"below the range", "h\n5;-2147483649;a.pdf;p1.pdf\n",
       "Fejl i kladdebilagsliste linje 2: sekvensen \"-2147483649\" er for lille"},
      {"no original name", "h\n5;1;;p1.pdf\n", "Fejl i kladdebilagsliste linje 2: oprindeligt filnavn mangler"},
      {"no proxy name", "h\n5;1;a.pdf\n", "Fejl i kladdebilagsliste linje 2: lagringsfilnavn mangler"},
      {"original name leaves its folder", "h\n5;1;../../a.pdf;p1.pdf\n",
       "Fejl i kladdebilagsliste linje 2: Ugyldigt oprindeligt filnavn \"../../a.pdf\""},
      {"original name is ..", "h\n5;1;..;p1.pdf\n",
       "Fejl i kladdebilagsliste linje 2: Ugyldigt oprindeligt filnavn \"..\""},
      {"proxy name leaves its folder", "h\n5;1;a.pdf;../kladdebilag/p1.pdf\n",
       "Fejl i kladdebilagsliste linje 2: Ugyldigt lagringsfilnavn \"../kladdebilag/p1.pdf\""},
      {"proxy name is the folder above", "h\n;1;a.pdf;..\n",
       "Fejl i kladdebilagsliste linje 2: Ugyldigt lagringsfilnavn \"..\""},
      {"one file for two records", "h\n5;1;a.pdf;p1.pdf\n6;1;b.pdf;p1.pdf\n",
       "Fejl i kladdebilagsliste linje 3: lagringsfilnavn \"p1.pdf\" er brugt af flere bilag"},
      {"one record twice", "h\n5;1;a.pdf;p1.pdf\n5;1;a.pdf;p2.pdf\n",
       "Fejl i kladdebilagsliste linje 3: Bilagsfil \"a.pdf\" med sekvens 1 hørende til bilag 5 står der flere gange"},
  };
  for (const Case& c : cases) {
    Book_folder book;
    fs::create_directory(book.voucher_folder);
    make_file(book.voucher_folder, "p1.pdf", "1");
    // Both files exist in each case, so a refusal comes from the line itself and not from a
    // missing file.
    make_file(book.voucher_folder, "p2.pdf", "2");
    book.write_list(c.lines);
    // Cases that load name only p1.pdf, which makes p2.pdf a file without a line, and loading
    // reports that. The reports are caught here but not compared.
    testing::Captured_internal_errors reports;
    EXPECT_EQ(error_of([&] { book.reload(); }), c.error.empty() ? "(no error)" : c.error) << c.name;
  }
}

TEST(DaybookVouchers, LoadingNeedsTheListAndTheFolder) {
  Book_folder book;
  // Version 2 reads nothing, even with a list file present.
  book.write_list("h\n5;1;a.pdf;p1.pdf\n");
  EXPECT_TRUE(Daybook_vouchers::load(book.list_file, book.voucher_folder, 2).empty());
  // From here one more thing is taken away before each load, first the sidecar and then the
  // folder.
  fs::remove(book.list_file.string() + ".checksum");
  EXPECT_EQ(error_of([&] { book.reload(); }), "Konsistenscheck fejlede for filen \"" + book.list_file.string() + "\"");
  fs::remove_all(book.voucher_folder);
  // A missing folder is a damaged book, told in Danish naming the folder.
  EXPECT_EQ(error_of([&] { book.reload(); }), "Kladdebilagsmappen \"" + book.voucher_folder.string() + "\" mangler");

  // The first save of a version 2 list makes the folder and the list.
  Daybook_vouchers old = Daybook_vouchers::load(book.list_file, book.voucher_folder, 2);
  old.save();
  EXPECT_TRUE(fs::is_directory(book.voucher_folder));
  // The line for 5 written at the start is gone: the version 2 load did not read it, and saving
  // replaces the whole file with the list in memory.
  EXPECT_EQ(read_bytes(book.list_file), "\"bilagsnummer\";\"sekvens\";\"oprindeligt filnavn\";\"lagringsfilnavn\"\n");
}

TEST(DaybookVouchers, LogForm) {
  // The number is shown bare and both names in quotes, so a name with a blank can still be told
  // apart from its neighbours.
  const Daybook_voucher_record record{key("F7"), 2, "a b.pdf", "p.pdf"};
  std::ostringstream os;
  os << record;
  EXPECT_EQ(os.str(), "(dvr F7, 2, \"a b.pdf\", \"p.pdf\")");
}

// For each operation that writes, a failure at each call of the file layer
// leaves memory and disk agreeing, with no stray file after the next load.
TEST(DaybookVouchers, FailuresLeaveTheListConsistent) {
  struct Operation {
    const char* name;
    std::function<void(Book_folder&)> run;
  };
  const Operation operations[] = {
      {"add", [](Book_folder& b) { b.vouchers.add(key("3"), b.outside / "ny.pdf"); }},
      {"remove", [](Book_folder& b) { b.vouchers.remove(*b.vouchers.voucher_list().begin()); }},
      {"change key",
       [](Book_folder& b) { b.vouchers.change_transaction_number(*b.vouchers.voucher_list().begin(), key("4")); }},
      {"rename", [](Book_folder& b) { b.vouchers.change_original_filename(*b.vouchers.voucher_list().begin(), "z"); }},
      {"clear", [](Book_folder& b) { b.vouchers.clear(); }},
  };
  const File_operation steps[] = {File_operation::open,   File_operation::write,  File_operation::close,
                                  File_operation::sync,   File_operation::rename, File_operation::link,
                                  File_operation::remove, File_operation::sync_folder};
  // Runs before the failing file layer is put in place, so attaching the two files and making
  // ny.pdf are neither counted nor made to fail.
  auto prepare = [](Book_folder& book) {
    book.attach("1", "a.pdf");
    book.attach("2", "b.pdf");
    book.file("ny.pdf");
  };
  for (const Operation& operation : operations) {
    // A first run without failures counts how often the operation makes each kind of call. Those
    // counts set the bounds of the loop below, so a changed operation gets new failure points
    // without any change here.
    Fault_injecting_file_system counter(testing::No_sync_file_system::instance());
    {
      Book_folder book;
      prepare(book);
      Scoped_file_system scope(counter);
      operation.run(book);
    }
    for (const File_operation step : steps) {
      // One run for each counted call, each on a fresh book: with three writes, the first, the
      // second and the third fail in turn. A kind of call the operation does not make gives no
      // runs.
      for (int call = 1; call <= counter.calls(step); ++call) {
        Book_folder book;
        prepare(book);
        const auto before = summary(book.vouchers);
        Fault_injecting_file_system faults(testing::No_sync_file_system::instance());
        faults.fail_call(step, call);
        std::string error;
        {
          // The scope ends before the checks, so reloading and comparing work on a file layer that
          // does not fail.
          Scoped_file_system scope(faults);
          error = error_of([&] { operation.run(book); });
        }
        const std::string where = std::string(operation.name) + " " + operation_name(step) + " " + std::to_string(call);
        // Shows that the chosen call was really reached; otherwise the checks below would pass
        // without having tested a failure.
        EXPECT_TRUE(faults.failed()) << where;
        // Only a failed deletion leaves a file behind for the next load.
        if (step != File_operation::remove) {
          // This must come before the reload, which would delete a stray file and hide it.
          EXPECT_EQ(book.stored(), book.proxies(book.vouchers)) << where;
        }
        testing::Captured_internal_errors reports;
        const Daybook_vouchers loaded = book.reload();
        if (step != File_operation::remove) {
          // An empty report means the load found nothing to repair, so the operation had tidied up
          // after itself.
          EXPECT_TRUE(reports.texts.empty()) << where;
        }
        // The list on disk is the list in memory, before or after the change;
        // a failed change left it as it was (a file that could not be deleted
        // after the list was written is the one exception).
        EXPECT_EQ(summary(loaded), summary(book.vouchers)) << where << ": " << error;
        // After the load this holds for failed deletions too, because loading removes the file
        // that was left behind.
        EXPECT_EQ(book.stored(), book.proxies(loaded)) << where;
        // A failure need not reach the caller as an error, so the state from before is demanded
        // only when one was thrown. A failed deletion is left out because the shortened list may
        // already be on disk by then.
        if (error != "(no error)" && step != File_operation::remove) {
          EXPECT_EQ(summary(loaded), before) << where << ": " << error;
        }
      }
    }
  }
}

}  // namespace
}  // namespace sarnik
