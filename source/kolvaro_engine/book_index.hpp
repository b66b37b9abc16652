#pragma once
// The book index (index.csv in the user's data folder): the only place where
// a book's name is tied to the number of its folder. This file holds the
// format; Kolvaro_user_files reads and writes the file under its lock.
//
//   "Kolvaro";"1";"<about text, its lines run together>"
//   "1";"Bager"
//   "3";"Ørnen"
//
// An older form starts with a header row whose first field is "Mappe".
#include <cstdint>
#include <functional>
#include <istream>
#include <ostream>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace sarnik {

// One data row: the folder number (1 or more) and the book's name.
struct Book_index_entry {
  std::int32_t number = 0;
  std::string name;

  // The folder's name: the number in decimal, no sign, no leading zeros.
  std::string folder_name() const;

  friend bool operator==(const Book_index_entry&, const Book_index_entry&) = default;
};

// The format version this program writes and the newest it reads.
inline constexpr int index_format_version = 1;

// The first row of every index this program writes.
std::vector<std::string> index_signature_row(std::string_view about_text);

// A data row the reader left out of the index.
struct Skipped_index_row {
  int line = 0;        // its line in the file
  std::string reason;  // why, in Danish: "regnskabet i mappe 3 har intet navn"
  std::string text;    // the row as the file holds it: "\"3\";\"\""
};

// Reads an index from `in`; `index_path` only goes into the messages. A data
// row whose folder number is no number or below 1, whose name is empty, or
// whose number or name an earlier row has, is left out and logged at error
// severity with its line; it goes to `skipped` when given. One bad row thus
// keeps no one out of the other books. Every refusal of the whole file is
// std::runtime_error:
//   "Fejl under læsning af indexfil \"<path>\":\n" followed by
//     "Uventet indhold af indexfil - filen er beskadiget" (no first row),
//     "For få felter i filen - filen er beskadiget",
//     "Uventet overskrift - filen er beskadiget", or the CSV reader's text;
//   "Datafilerne til Kolvaro er oprettet af en nyere version (<about>) af
//    Kolvaro.\nFilerne kan ikke læses af indeværende version - benyt venligst
//    den nye version af Kolvaro" for a newer format.
// The entries come back in file order.
std::vector<Book_index_entry> parse_index(std::istream& in, const std::string& index_path,
                                          std::vector<Skipped_index_row>* skipped = nullptr);

// What the user is told once about a row the index reader left out:
// "Regnskabsoversigten indeholder en ugyldig linje, som er sprunget over: <text>".
std::string skipped_index_row_message(const Skipped_index_row& row);
// The row as a refusal of the whole index, for an index that must be whole
// (a system backup's): "Fejl under læsning af indexfil \"<path>\":\nLinje
// <n>: <reason> - filen er beskadiget".
std::string damaged_index_row_text(const std::string& index_path, const Skipped_index_row& row);

// Writes the signature row and the entries in ascending number. Reports
// nothing: the stream's state tells whether it succeeded.
void write_index_rows(std::ostream& out, std::string_view about_text, std::vector<Book_index_entry> entries);

// The lowest number from `from` (1 unless the caller knows that every number
// below it is used) up that no entry uses and for which `taken` is false.
// `taken` lets the caller skip numbers whose folder name is in use; it is
// asked of at most most_numbered_folders numbers (working_folders.hpp).
// Throws std::runtime_error "Der er ikke flere ledige mappenumre" when every
// number up to the largest 32-bit one is used, or `taken` says so of every
// number it is asked of, and what `taken` throws.
std::int32_t lowest_free_folder_number(const std::vector<Book_index_entry>& entries,
                                       const std::function<bool(std::int32_t)>& taken = {},
                                       std::int32_t from = 1);

// A book name as the index gives it back after a write and a read: invalid
// UTF-8 repaired, a TAB made a blank, other control characters dropped, cut to
// 256 characters, blanks trimmed at both ends, no byte-order mark in front.
// The index stores only names of this form, so a name given to a book is the
// name it is found by later; the form of a name in this form is the name.
std::string index_name_form(std::string_view name);

// A book name as it shows on screen: utf_convert::shown_form of its index
// form. Books whose names show alike look the same in the book list.
std::string shown_name_form(std::string_view name);

// Of names set side by side, those that show like another of them
// (shown_name_form), each in the form that tells it from the others
// (utf_convert::visible_forms_apart); none for a name that shows like no
// other. In the order given.
std::vector<std::optional<std::string>> alike_name_forms(const std::vector<std::string>& names);

// Book names as a message lists them, one under another: each as
// utf_convert::visible_form, and those that show alike told apart from each
// other (alike_name_forms), so that a list never shows one book twice or
// points at a book by a name it does not have. In the order given.
std::vector<std::string> listed_name_forms(const std::vector<std::string>& names);
// The same, and labels that still read alike (names such as "\uFEFFAlfa"
// and the typed text "<U+FEFF>Alfa", whose written forms coincide) told
// apart by their books' folders, as labels_apart_by_folder does. `folders`
// holds each name's folder number, empty where it has none.
std::vector<std::string> listed_name_forms(const std::vector<std::string>& names,
                                           const std::vector<std::string>& folders);

// Labels of books that read alike get " (mappe <folder>)" after them. A
// label may itself read like one so made ("Alfa (mappe 1)" beside two books
// labelled "Alfa"), so this goes on until every label is its own: each round
// adds the folder to every label shared with another that has none yet. Of
// labels shared, at most one has its folder already (two folders end two
// labels apart), so each round gives at least one more its folder, and it
// ends. A label whose folder is empty keeps its text. `folders` is as long
// as `labels`.
void labels_apart_by_folder(std::vector<std::string>& labels, const std::vector<std::string>& folders);

// How far a name is taken to name a book: `stored`, by the name in the
// index's form; `shown`, by a name that shows alike too (shown_name_form).
enum class Name_match { stored, shown };

// The entry a book named `name` is taken for: the one of exactly that name;
// else the first whose name has the index form of `name`; else, with
// Name_match::shown, the first whose name shows like it. Where earlier
// versions left two books of one such form, the exact name tells them apart.
// The entry of folder `except_number` is passed over (0: none is). nullptr
// when there is none.
const Book_index_entry* find_book_entry(const std::vector<Book_index_entry>& entries, std::string_view name,
                                        Name_match match, std::int32_t except_number = 0);

// The first two entries, in list order, whose names are one in the index's
// form, or the first entry whose name has none (then `second` is nullptr):
// books that a list which goes by that form, as a system backup's does,
// cannot tell apart. Earlier versions could list "\uFEFFBog" beside "Bog".
// `first` is nullptr when every book can be told apart.
struct Books_not_told_apart {
  const Book_index_entry* first = nullptr;
  const Book_index_entry* second = nullptr;
};
Books_not_told_apart books_not_told_apart(const std::vector<Book_index_entry>& entries);

// The name a book gets when it is made or renamed from the text the user
// gave: the soft hyphen made "-" and every character that shows as a blank
// (utf_convert::shows_as_blank: the TAB, the no-break spaces U+00A0 and
// U+202F, the figure space U+2007 and the other spaces) made a blank U+0020,
// as the screen draws them, so that blanks at the ends are trimmed and blanks
// inside kept as typed ones are ("Ole\u00A0\u00A0Hansen\u00A0" gives
// "Ole  Hansen"); its invisible format characters
// (utf_convert::is_invisible_format: a byte-order mark pasted in front, a
// zero-width space copied from a web page), the object replacement character
// U+FFFC (copied from a document with a picture) and control characters left
// out; composed (utf_convert::nfc_form: a letter and its accent copied apart
// become one), then in the index's form. The index, the book's master data
// and every reader of them give this name back as it is, and it shows as
// what it holds. Empty when nothing is left that shows on its own (a name of
// blanks and combining marks alone, "\u2800", "\u0301\u0308", "\u20DD":
// utf_convert::has_base_character). Names that books already have are not
// brought to this form: they are kept as they are stored.
std::string new_book_name_form(std::string_view given);

// Refuses a new name for a book that holds a character no font draws
// (utf_convert::is_undrawable: unassigned, private use, a noncharacter),
// which shows as the same box as any other such character: "Regnskabets
// navn \"<name, visible_form>\" indeholder tegnet <U+XXXX>, som ingen
// skrifttype kan vise.\nVælg et navn uden det tegn." Names that books
// already have are not checked.
void refuse_undrawable_book_name(std::string_view name);

}  // namespace sarnik
