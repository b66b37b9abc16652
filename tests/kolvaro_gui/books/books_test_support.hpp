#pragma once
// What the tests of the company, debtor-activation and settings dialogues
// share: a stored book in a scratch data folder written without syncs, and
// reading an input field's text colour. Include after gui_test_kit.hpp.
#include <FL/Fl_Input.H>

#include <filesystem>
#include <map>
#include <string>

#include "foundation/unsynced_file_system.hpp"
#include "kolvaro_engine/layout_file.hpp"
#include "kolvaro_engine/stored_book_fixture.hpp"
#include "kolvaro_gui/toolkit/input_field.hpp"
#include "kolvaro_gui/toolkit/look_and_feel.hpp"

namespace sarnik::books_test {

// The installation as the repository keeps it.
inline std::filesystem::path installation_folder() { return KOLVARO_SOURCE_DIR "/installation"; }

// A standard chart of the installation.
inline Layout standard_chart(const std::string& file_name) {
  return read_layout_file(installation_folder() / "kontoplaner" / file_name);
}

// Accounts 1000 Salg (income), 5000 Bankkonto ("bank"), 5100 Kasse (assets) and
// 6000 Gæld (liability): no account named or shortcut "deb" or "Debitorer".
inline Layout small_chart() {
  Layout chart;
  chart.add_account(Account_description(Account_number{1000}, "Salg", Account_type::income, std::string(), "", {},
                                        false, {}));
  chart.add_account(Account_description(Account_number{5000}, "Bankkonto", Account_type::asset, std::string("bank"), "",
                                        {}, false, {}));
  chart.add_account(Account_description(Account_number{5100}, "Kasse", Account_type::asset, std::string(), "", {},
                                        false, {}));
  chart.add_account(Account_description(Account_number{6000}, "Gæld", Account_type::liability, std::string(), "", {},
                                        false, {}));
  return chart;
}

// Company information with the six values an invoice needs.
inline std::map<std::string, std::string> complete_company() {
  return {{"firmanavn", "Vorbik ApS"},  {"cvr", "12345678"},          {"firmaadr", "Havnegade 1, 5000 Odense C"},
          {"firmabanknavn", "Fynsbank"}, {"firmabankreg", "1234"}, {"firmabankkonto", "0001234567"}};
}

// A data folder whose books are written without syncs (a test book needs no
// durability, and syncs cost time).
struct Stored_book_folder {
  Scoped_unsynced_files unsynced;
  test::Stored_books data;
};

// The text of a message (its last label; the first is the icon).
inline std::string message_text(const gui_test::Dialogue_snapshot& s) { return s.texts.empty() ? "" : s.texts.back(); }

// The background of an input field's text box.
inline Fl_Color background_of(const any_input_field& field) { return field.input_->color(); }
inline Fl_Color error_background() { return static_cast<Fl_Color>(to_fl_color(look_and_feel.error_colours_.background)); }
inline Fl_Color normal_background() {
  return static_cast<Fl_Color>(to_fl_color(look_and_feel.normal_colours_.background));
}

}  // namespace sarnik::books_test
