/*
 * Runs invoice generation the way the user interface starts it. The fixture prepares the toolkit,
 * a book, a private copy of the templates and an invoice with one item. Where a document is to be
 * generated, a temporary directory is created first, and the PDF lands there without its path
 * being passed. Where a failure is expected, the click that closes the error dialogue is queued
 * before the call.
 */
#include "kolvaro_gui/gui_test_kit.hpp"
// Making an invoice from the user interface: a failure is logged and shown to
// the user, and the caller gets an empty path instead of an exception.
#include <filesystem>

#include "kolvaro_engine/temporary_directory.hpp"
#include "kolvaro_gui/debtors/invoice_generation.hpp"
#include "kolvaro_gui/debtors/invoice_test_support.hpp"
#include "support/temp_folder.hpp"

namespace sarnik {
namespace {

using sarnik::testing::Temp_folder;

class Invoice_generation_test : public gui_test::Gui_test {
 protected:
  // GoogleTest calls only the overriding SetUp, so the base class's own preparation has to be run
  // from here, before the rest.
  void SetUp() override {
    Gui_test::SetUp();
    invoice_test::fill_invoice_book(book);
    // Copied so that a test can remove a template without touching the source tree.
    for (const auto& entry : std::filesystem::directory_iterator(
             std::filesystem::path(KOLVARO_SOURCE_DIR) / "installation" / "fakturaskabelon"))
      std::filesystem::copy_file(entry.path(), templates.path() / entry.path().filename());
    data.template_folder = templates.path();
    data.company_information = {{"firmanavn", "Firma ApS"}};
    data.invoice_number = Invoice_number{5};
    data.invoice_date = Simple_date(2024, 6, 1);
    data.due_date = Simple_date(2024, 6, 15);
    data.customer.name = "Kunde";
    data.items = {invoice_test::item(book, invoice_test::product("a", 1000, "80,00", "U25"), 1)};
    // Comes last because it is calculated from the number, date and items set above.
    data.invoice_calculation = Invoice_calculation(book, data.invoice_number, data.invoice_date, data.items, false);
  }

  Book book;
  Temp_folder templates;
  Temp_folder base;
  Invoice_document_data data;
};

TEST_F(Invoice_generation_test, MissingTemplateIsShownAndGivesNoPath) {
  const auto missing = templates.path() / "bundtekst.txt";
  std::filesystem::remove(missing);
  const auto temporary = create_temporary_directory("kolvaro-temp-", base.path());
  const std::string error = "Filen '" + missing.string() + "' kunne ikke åbnes";
  gui_test::Log_capture log;
  gui_test::Modal_driver driver;
  // Queued beforehand, because the call below does not return while its modal dialogue is open.
  driver.press("Luk");
  EXPECT_EQ(generate_invoice(data, false), std::filesystem::path());
  // Asserted and not just expected, since front() below needs a dialogue to have been seen.
  ASSERT_TRUE(driver.finished());
  EXPECT_EQ(driver.seen().front().title, "generering af faktura mislykkedes");
  EXPECT_EQ(driver.seen().front().text(), "!\n" + error);
  EXPECT_EQ(log.count("Failed to generate invoice: " + error), 1u);
  // No folder and no document were made.
  EXPECT_TRUE(std::filesystem::is_empty(temporary.folder()));
}

TEST_F(Invoice_generation_test, DocumentWrittenInTheTemporaryFolder) {
  const auto temporary = create_temporary_directory("kolvaro-temp-", base.path());
  const auto path = generate_invoice(data, true);
  ASSERT_FALSE(path.empty());
  EXPECT_EQ(path.filename(), "Faktura 5 fra Firma ApS - KLADDE.pdf");
  EXPECT_EQ(path.parent_path().parent_path(), temporary.folder());
  EXPECT_TRUE(std::filesystem::is_regular_file(path));
}

TEST_F(Invoice_generation_test, TheGuardCatchesTheDialoguesOwnChecks) {
  gui_test::Log_capture log;
  gui_test::Modal_driver driver;
  driver.press("Luk");
  // The guard takes a callable, so a check that throws before generation begins ends in the same
  // log line and dialogue title. The lambda names its return type because one that only throws
  // would otherwise return void.
  const auto path = run_invoice_generation(
      []() -> std::filesystem::path { throw std::runtime_error("Der er ikke valgt nogen kunde"); });
  EXPECT_TRUE(path.empty());
  ASSERT_TRUE(driver.finished());
  EXPECT_EQ(driver.seen().front().title, "generering af faktura mislykkedes");
  EXPECT_EQ(log.count("Failed to generate invoice: Der er ikke valgt nogen kunde"), 1u);
}

}  // namespace
}  // namespace sarnik
