// The book's edit of its company information (firma.csv): what it writes and
// keeps, the refusal of a read-only book, and failures injected at every
// file-layer call, which leave firma.csv and the book's map as they were.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <string>

#include "foundation/fault_injection.hpp"
#include "foundation/file_system.hpp"
#include "foundation/unsynced_file_system.hpp"
#include "kolvaro_engine/book.hpp"
#include "kolvaro_engine/book_files_batch.hpp"
#include "kolvaro_engine/book_fixture.hpp"
#include "kolvaro_engine/stored_book_fixture.hpp"

namespace sarnik {
namespace {

namespace fs = std::filesystem;
using Company = std::map<std::string, std::string>;

// A book of the scratch data folder with stored company information,
// written without syncs (the injected failures still reach every call).
struct Company_book {
  Scoped_unsynced_files unsynced;
  test::Stored_books data;
  Book book;

  Company_book() {
    Layout chart;
    chart.add_account(test::test_account(1000, "Salg", Account_type::income, ""));
    chart.add_account(test::test_account(5000, "Bank", Account_type::asset, ""));
    book = data.create("Firma", chart);
    book.update_company_information({{"firmanavn", "Gammelt ApS"}, {"respit", "8"}});
  }
  fs::path firma_csv() const { return book.get_folder() / "firma.csv"; }
  Book reopen() {
    const std::string name = book.get_name();
    book = Book();
    return data.open(name);
  }
};

// What the edit may change, in memory or as read back from the folder.
struct Company_state {
  Company company;
  std::string firma_csv;
  std::size_t lineage_rows;
  std::string uuid2;
  friend bool operator==(const Company_state&, const Company_state&) = default;
};

void PrintTo(const Company_state& state, std::ostream* out) {
  *out << "{";
  for (const auto& [key, value] : state.company) *out << key << "='" << value << "' ";
  *out << "lineage " << state.lineage_rows << ", uuid2 " << state.uuid2 << "}";
}

// The map without its empty values: an empty value is written and reads
// back as absent, which every reader of the map takes alike.
Company without_empty_values(const Company& company) {
  Company result;
  for (const auto& [key, value] : company)
    if (!value.empty()) result.emplace(key, value);
  return result;
}

Company_state state_of(const Book& book) {
  return {without_empty_values(book.get_company_information()), testing::read_bytes(book.get_folder() / "firma.csv"),
          book.get_lineage().size(), book.get_metadata().value("uuid2")};
}

const Company new_company = {
    {"firmanavn", "Nyt Firma ApS"}, {"cvr", "12345678"},   {"firmaadr", "Vejen 1, 8000 Aarhus C"},
    {"firmatelefon", ""},          {"brug-fik", "x"},     {"hilsen", "Med venlig hilsen\\nA. Vorbik"},
    {"respit", "30"},              {"egen-nøgle", "behold"}};

TEST(BookCompanyInformation, SavedWithTheMasterDataAndKeptAsReadBack) {
  Company_book b;
  const std::size_t lineage_before = b.book.get_lineage().size();
  const std::string uuid2_before = b.book.get_metadata().value("uuid2");
  b.book.update_company_information(new_company);

  EXPECT_EQ(b.book.get_company_information(), new_company);
  EXPECT_EQ(b.book.get_lineage().size(), lineage_before + 1);
  EXPECT_NE(b.book.get_metadata().value("uuid2"), uuid2_before);
  EXPECT_TRUE(b.book.has_changed());
  // Every key is written, the empty one and the one the program does not
  // know included; nothing of the old map is left.
  const std::string file = testing::read_bytes(b.firma_csv());
  for (const auto& [key, value] : new_company) EXPECT_NE(file.find('"' + key + '"'), std::string::npos) << key;
  EXPECT_EQ(file.find("Gammelt"), std::string::npos);

  const Book reopened = b.reopen();
  EXPECT_EQ(reopened.get_company_information(), without_empty_values(new_company));
  EXPECT_EQ(reopened.get_lineage().size(), lineage_before + 1);
}

TEST(BookCompanyInformation, TextsAreKeptInTheFormTheFileGivesBack) {
  Company_book b;
  b.book.update_company_information({{"firmanavn", "  Tab\tog blanke  "}, {"firmaweb", "\x01web.dk"}});
  const Company expected = {{"firmanavn", "Tab og blanke"}, {"firmaweb", "web.dk"}};
  EXPECT_EQ(b.book.get_company_information(), expected);
  EXPECT_EQ(b.reopen().get_company_information(), expected);
}

TEST(BookCompanyInformation, ReadOnlyBookIsRefusedClosedBookIsNot) {
  {
    Company_book b;
    b.book.set_read_only(true);
    const Company_state before = state_of(b.book);
    EXPECT_EQ(test::error_of([&] { b.book.update_company_information(new_company); }),
              "Regnskabet er skrivebeskyttet");
    EXPECT_EQ(state_of(b.book), before);
  }
  {
    Company_book b;
    b.book.set_closed();
    EXPECT_EQ(test::error_of([&] { b.book.update_company_information(new_company); }), "(no error)");
    EXPECT_EQ(b.book.get_company_information(), new_company);
  }
}

TEST(BookCompanyInformation, InjectedFailuresLeaveOldOrNewState) {
  const File_operation kinds[] = {File_operation::open, File_operation::write, File_operation::sync,
                                  File_operation::rename, File_operation::sync_folder};
  int failures = 0;
  for (const File_operation kind : kinds) {
    for (int n = 1;; ++n) {
      SCOPED_TRACE(std::string(operation_name(kind)) + " #" + std::to_string(n));
      Company_book b;
      const Company_state old_state = state_of(b.book);
      Fault_injecting_file_system faults(file_system());
      std::string error = "(no error)";
      {
        Scoped_file_system scope(faults);
        faults.fail_call(kind, n);
        error = test::error_of([&] { b.book.update_company_information(new_company); });
      }
      const bool failed = error != "(no error)";
      const Company_state memory = state_of(b.book);
      if (failed) {
        EXPECT_EQ(memory, old_state);
      } else {
        EXPECT_EQ(b.book.get_company_information(), new_company);
      }
      // The first file staged is firma.csv: a failure writing it names it.
      if (failed && n == 1 && (kind == File_operation::open || kind == File_operation::write)) {
        const std::string lead = "Fejl ved skrivning af firmadata til filen \"" + path_text(b.firma_csv()) + "\": ";
        EXPECT_EQ(error.substr(0, lead.size()), lead);
      }
      const Book reopened = b.reopen();
      EXPECT_EQ(state_of(reopened), failed ? old_state : memory);
      failures += failed ? 1 : 0;
      if (!faults.failed()) break;
    }
  }
  EXPECT_GE(failures, 8);
}

}  // namespace
}  // namespace sarnik
