#pragma once
// Customers read from a CSV file chosen by the user, before any of them is
// added to the book. No display needed.
//
// The file: UTF-8 in the program's CSV dialect (separator ';', TAB or ','
// taken from the first line), the first line a heading that is never read,
// then one customer a line: genvej, navn, email, telefon, adresse 1 to 4, cvr,
// note 1, note 2 (missing fields empty, further fields ignored). Line numbers
// count the heading as line 1; empty lines, and lines of blanks (of any kind)
// and separators, are skipped but counted. A TAB inside a field (every TAB of
// a file separated by ';' or ',', one between the quotes of a quoted field
// of a file separated by TABs) is read as a blank, as the cell shows it:
// "Hansen<TAB>Byg ApS" is "Hansen Byg ApS".
//
// The file is read once, a line at a time. Each line is checked before it
// is read: a line with a byte that is not UTF-8 refuses the file as
//   "Filen er ikke i utf8-format: linje <n> indeholder tegn, der ikke er
//    utf-8.\nGem filen som \"CSV UTF-8\" i regnearket, og indlæs den igen."
// a control byte as
//   "Linje <n>, kolonne <letter> (<name>): Uventet kontroltegn <hex>H.\nRet
//    feltet i regnearket, og gem filen igen."
// (the column as the spreadsheet names it), and a line longer than the CSV
// reader's limit as "fejl ved læsning af data i csv-format, linje <n>:\nlinjen
// er længere end 4096 tegn" (csv::limited_lines).
//
// A customer whose name or shortcut shows like a name or shortcut of the
// book's register or of a customer read before it (Customers::taken_text:
// compared as they show, in Danish lower case, so that a no-break space
// copied from a web page is a blank) is skipped and reported as
//   "Linje <n>: Kunde med navn eller genvej '<name or shortcut>' findes allerede\n- posten overspringes\n"
// with the text as it would be stored. The names and shortcuts added are in
// Customers::add_or_update's form: every character that shows as a blank a
// blank U+0020, trimmed.
// Everything else that is wrong stops the whole reading with an exception:
// "Linje <n>: Kundenavn må ikke være tomt", "Linje <n>: Genvej må ikke være
// tom" (also for a name or shortcut of blanks of any kind, a no-break space
// among them), "Filen kunne ikke åbnes", "\"<path>\" er ikke en almindelig
// fil" (a pipe, socket or device: never waited on) or "\"<path>\" er en
// mappe, ikke en fil", "Fejl ved læsning af filen", and the CSV reader's own
// texts (UTF-16, a broken quote).
#include <filesystem>
#include <istream>
#include <string>
#include <vector>

#include "kolvaro_engine/customers.hpp"

namespace sarnik {

struct Customer_import {
  // The customers to add, each with a new uuid, in uuid order.
  std::vector<Customer> accepted;
  // One entry per skipped line, in file order; empty when none was skipped.
  std::string problems;
};

// What the user is told before choosing the file.
extern const char* const customer_import_format_text;

// Reads the customers of `in` against the book's register `existing`.
Customer_import read_customer_import(std::istream& in, const Customers& existing);
// The same for the file at `path`, opened in binary mode.
Customer_import read_customer_import(const std::filesystem::path& path, const Customers& existing);

}  // namespace sarnik
