// The commands at the end of an accounting period: closing the year into the
// next period's book, and moving the entries posted after the close out of
// the closed book and into the next one.
#include <exception>
#include <filesystem>
#include <string>

#include "foundation/contract.hpp"
#include "foundation/logging.hpp"
#include "foundation/quoting.hpp"
#include "foundation/simple_date_time.hpp"
#include "kolvaro_engine/automatic_backup.hpp"
#include "kolvaro_engine/book_files_batch.hpp"
#include "kolvaro_engine/post_close_file.hpp"
#include "kolvaro_gui/books/book_close_dialogue.hpp"
#include "kolvaro_gui/common/entry_trace.hpp"
#include "kolvaro_gui/main_window/main_window.hpp"
#include "kolvaro_gui/toolkit/background_job.hpp"
#include "kolvaro_gui/toolkit/choice_dialogue.hpp"
#include "kolvaro_gui/toolkit/file_choosers.hpp"
#include "kolvaro_gui/toolkit/hourglass_cursor.hpp"
#include "kolvaro_gui/toolkit/windows.hpp"

namespace sarnik {
namespace {

// The folder both choosers start in, remembered by the export.
constexpr const char* entries_folder_setting = "skriv_kladdeposter";
// A tab parts the description from the pattern, the form that FLTK's native file chooser expects.
constexpr const char* entries_filter = "semikolon-separeret fil\t*.csv";

// Asked before a file without the checksum file the export writes beside it
// is imported.
std::string unchecked_import_question(const std::filesystem::path& path) {
  // The suffix is added to the whole file name, extension included: for poster.csv the question
  // names poster.csv.checksum.
  return "Filen \"" + path_text(path) + "\"\nhar ingen kontrolsumfil (\"" + path_text(path.filename()) +
         ".checksum\") ved siden af sig,\nså det kan ikke kontrolleres, at filen er hel og uændret siden "
         "eksporten.\n\nVil du indlæse den alligevel?";
}

}  // namespace

void Kolvaro_main_window::book_close_handler() {
  entry_trace("Kolvaro_main_window::book_close_handler");
  check_precondition(book_.is_valid(), "book_close_handler", "book.is_valid()");
  // Only the answer 2, the second button, goes on. The question comes before the view is left, so
  // a user who cancels finds the view untouched and nothing has to be shown again.
  if (ask_question("Du er i gang med at (års)afslutte regnskabet og oprette et nyt regnskab for næste "
                   "regnskabsperiode.\nNår regnskabet er afsluttet er der en særlig procedure for at tilføje "
                   "(efter-)posteringer\ni det afsluttede regnskab, da sådanne posteringer også skal tilføjes i "
                   "regnskabet for næste periode.\n\nBekræft venligst, at du vil afslutte regnskabet\n",
                   "Nej, fortryd (Esc)", "Ja, afslu&t regnskabet", "", 0) != 2)
    return;
  if (!leave_current_view()) return;
  // The next period's book; its lock goes when it goes out of scope.
  Book next;
  // The dialogue reports through the two books: next becomes valid when the new book has been
  // made, and book_ becomes closed when the old one has been marked. These can come apart, so the
  // closing message asks for both.
  try {
    run_dialogue<Book_close_dialogue>([](Book_close_dialogue&) {}, user_files_, general_settings_,
                                      temporary_settings_, book_, next,
                                      "Kolvaro - " + book_.get_name() + " - Afslut regnskab");
    // When the old book could not be marked closed, the dialogue said so.
    if (next.is_valid() && book_.is_closed())
      show_error_message(
          "Regnskabet er afsluttet",
          "Regnskabet " + in_visible_quotes(book_.get_name()) + " er nu afsluttet\nog regnskabet " +
              in_visible_quotes(next.get_name()) +
              " er oprettet for næste regnskabsperiode.\n\nPrimoposterne for det ny regnskab er indsat som "
              "kladdeposter\nmed bilagsnummer 1 (dette kan du ændre, hvis det ikke er passende for dig).\n\nNår "
              "du bogfører disse kladdeposter, skal du åbne for posteringer på første dag i\nregnskabsåret. Dette "
              "gør du under \"Indstillinger\"->\"Midlertidige indstillinger\".\n\nDet er muligt at postere i det "
              "\"gamle\" regnskab, men det kræver, at du ændrer en\n\"revisorindstilling\" under "
              "\"Indstillinger\"->\"Midlertidige indstillinger\".\n",
          0);
  } catch (const std::exception& e) {
    logging::log_warning() << "book_close_handler: " << e.what();
    show_exception_message("Fejl ved afslutning af regnskab", e);
  }
  // Has to be noted before the next line empties next. It asks only whether the new book was made,
  // so an old book that couldn't be marked closed still counts as completed here.
  const bool completed = next.is_valid();
  // Lets go of the new book, and with it its lock, before the list is shown, instead of holding it
  // until the method ends.
  next = Book();
  if (completed) {
    drop_current_book();
    show_book_select();
  } else {
    show_previous();
  }
}

void Kolvaro_main_window::post_close_entries_export_handler() {
  entry_trace("Kolvaro_main_window::post_close_entries_export_handler");
  // The && also guards the second half: the entries are asked for only when there is a book to
  // ask.
  check_precondition(book_.is_valid() && !book_.get_post_close_entries().empty(),
                     "post_close_entries_export_handler",
                     "book.is_valid() && book.has_post_close_daybook_entries()");
  // Left first because the transfer takes entries out of the book; the view shown at the end is
  // then built from what remains.
  if (!leave_current_view()) return;
  try {
    const std::filesystem::path path =
        choose_file_to_save("Vælg filnavn og placering for kladdeposter til overførsel", entries_filter,
                            stamped_book_file_name(book_.get_name(), now(), " efterposteringer fra ", ".csv")
                                .string(),
                            ".csv", user_files_.get_folder_setting(entries_folder_setting));
    // An empty path means that the chooser was cancelled, and the book keeps its entries.
    if (!path.empty()) {
      Hourglass_cursor wait;
      // If this throws, the folder setting below is skipped, so the next chooser starts in the
      // same folder as this one did.
      book_.transfer_post_close_daybook_entries(path);
    }
    // A cancelled chooser forgets the folder.
    user_files_.set_folder_setting(entries_folder_setting, path.parent_path());
  } catch (const std::exception& e) {
    logging::log_error() << "post_close_entries_export_handler: " << e.what();
    show_exception_message("Fejl ved eksport af efterposteringer", e);
  }
  show_previous();
}

void Kolvaro_main_window::daybook_entries_import_handler() {
  entry_trace("Kolvaro_main_window::daybook_entries_import_handler");
  check_precondition(book_.is_valid(), "daybook_entries_import_handler", "book.is_valid()");
  // Here the view is left before the question is asked, so each early return below has to call
  // show_previous, unlike the cancelled question in book_close_handler.
  if (!leave_current_view()) return;
  if (ask_question("Ved import af fil med kladdeposteringer for efterposteringer\nskal du være særligt opmærksom "
                   "på transaktionsnumre\nog datoer (skal være primo)\nDu kan tilrette i kassekladden",
                   "Afbryd (Esc)", "Fors&tået, fortsæt", "", 0) != 2) {
    show_previous();
    return;
  }
  try {
    // Starts in the folder stored by the export. The import itself never changes that setting.
    const std::filesystem::path path = choose_file_to_open("Vælg fil med kladdeposter, der skal indlæses",
                                                           entries_filter,
                                                           user_files_.get_folder_setting(entries_folder_setting));
    if (path.empty()) {
      show_previous();
      return;
    }
    // The file is read in full before the book is touched, so an unreadable file ends in the catch
    // with the daybook unchanged. The lambda can hold path by reference because the call hands
    // back the finished result before path goes out of scope.
    const Post_close_file file =
        run_behind_wait_indicator("Kladdeposter indlæses", [&path] { return read_post_close_file(path); });
    Hourglass_cursor wait;
    // The question is passed in as a callable, which leaves it to the import to ask it when the
    // checksum file is missing. Only answer 2, the second button, lets such a file through.
    const bool imported = book_.import_daybook_entries(file, [&path] {
      return ask_question(unchecked_import_question(path), "Afbryd (Esc)", "&Indlæs alligevel", "", 0) == 2;
    });
    // False is a choice and not an error, so the earlier view returns without a message; failures
    // come as exceptions instead.
    if (!imported) {
      show_previous();
      return;
    }
  } catch (const std::exception& e) {
    logging::log_error() << "daybook_entries_import_handler: " << e.what();
    show_exception_message("Fejl ved indlæsning af fil med kladdeposter", e);
    show_previous();
    return;
  }
  // Success leads to the daybook rather than the earlier view, because the imported lines are
  // there for the user to check and correct, as the question at the start announced.
  show_daybook();
}

}  // namespace sarnik
