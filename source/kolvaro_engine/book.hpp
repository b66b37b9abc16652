#pragma once
// The open book: the accounts of one company for one financial year, held in
// memory as its registers, its journal and its voucher collections, and
// stored as a numbered folder of CSV files. Every change of book data goes
// through an operation of the book, which saves what it changed. A
// default-made book is empty and invalid (no name); the main window holds one
// while no book is open.
#include <filesystem>
#include <functional>
#include <iosfwd>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "foundation/money.hpp"
#include "foundation/simple_date.hpp"
#include "foundation/simple_date_time.hpp"
#include "kolvaro_engine/account_or_invoice_number.hpp"
#include "kolvaro_engine/book_owner.hpp"
#include "kolvaro_engine/bounded_int.hpp"
#include "kolvaro_engine/customers.hpp"
#include "kolvaro_engine/daybook_entry.hpp"
#include "kolvaro_engine/daybook_save.hpp"
#include "kolvaro_engine/daybook_vouchers.hpp"
#include "kolvaro_engine/debtor_accounting_data.hpp"
#include "kolvaro_engine/invoice_number.hpp"
#include "kolvaro_engine/invoice_with_balance.hpp"
#include "kolvaro_engine/invoices.hpp"
#include "kolvaro_engine/journal.hpp"
#include "kolvaro_engine/journaled_daybook_entry.hpp"
#include "kolvaro_engine/layout.hpp"
#include "kolvaro_engine/lineage.hpp"
#include "kolvaro_engine/metadata.hpp"
#include "kolvaro_engine/products.hpp"
#include "kolvaro_engine/settings.hpp"
#include "kolvaro_engine/user_files.hpp"
#include "kolvaro_engine/vat_codes.hpp"
#include "kolvaro_engine/vouchers.hpp"

namespace sarnik {

class Book_files_batch;
class MD5Sum;
struct Post_close_file;
struct Fingerprinted_bytes;

class Book {
 public:
  // The empty book: no name, no folder, empty registers, dates unset, flags
  // false, no owner; not valid.
  Book();
  // Moving takes every member along, the owner with its folder lock; the
  // source is left without a name (invalid). Assigning over a book ends that
  // book's owner first: its folder lock is released (and a folder made for a
  // new book that was never kept is removed).
  Book(Book&&) noexcept;
  Book& operator=(Book&&) noexcept;
  Book(const Book&) = delete;
  Book& operator=(const Book&) = delete;
  ~Book();

  // A book is valid when it has a name.
  bool is_valid() const { return !name.empty(); }

  // ---- Read access to the parts of the book

  // The name of the book's row in the index (which an earlier version may
  // have written otherwise than its master data): the name that finds this
  // book and no other.
  const std::string& get_name() const { return name; }
  const std::filesystem::path& get_folder() const { return folder; }
  const Simple_date& get_start_date() const { return start_date; }
  const Simple_date& get_end_date() const { return end_date; }
  bool is_closed() const { return closed; }
  bool is_read_only() const { return read_only; }
  const Metadata& get_metadata() const { return metadata; }
  const Lineage& get_lineage() const { return lineage; }
  const Layout& get_layout() const { return layout; }
  const Vat_codes& get_vat_codes() const { return vat_codes; }
  const std::vector<Daybook_entry>& get_daybook() const { return daybook; }
  const Journal& get_journal() const { return journal; }
  const Journaled_daybook_entries& get_journaled_daybook_entries() const { return journaled_daybook_entries; }
  const std::vector<Daybook_entry>& get_post_close_entries() const { return post_close_entries; }
  const Daybook_vouchers& get_daybook_vouchers() const { return daybook_vouchers; }
  const Vouchers& get_vouchers() const { return vouchers; }
  const Customers& get_customers() const { return customers; }
  const std::vector<Product>& get_products() const { return products; }
  const Invoices& get_invoices() const { return invoices; }
  const std::map<std::string, std::string>& get_company_information() const { return company_information; }
  const General_settings& get_general_settings() const { return *general_settings; }
  const Temporary_settings& get_temporary_settings() const { return *temporary_settings; }
  // The user's data folder this book belongs to. Precondition: the book is
  // valid (and so has one).
  const Kolvaro_user_files& get_user_files() const;
  // The same for the screens that remember folders in the user's settings.
  Kolvaro_user_files& get_user_files();
  // The holder of the book folder and its lock. Precondition: the book has one.
  const Book_owner& get_owner() const;
  bool has_owner() const { return owner.has_value(); }
  // Whether a change was saved since the book was opened, created or
  // restored: every saved change gives the master data a new "uuid2".
  // False for a book made otherwise (the empty book).
  bool has_changed() const { return !state_when_opened.empty() && metadata.uuid2() != state_when_opened; }

  // The time of the last backup ("Senest sikkerhedskopieret"), unset when
  // the key is missing, empty or unreadable.
  Simple_date_time get_last_backup_time() const;

  // ---- Debtor accounting

  const Debtor_accounting_data& get_debtor_accounting_data() const { return debtor_accounting; }
  bool debtor_accounting_is_used() const { return debtor_accounting.used; }
  Account_number get_debtor_account_number() const { return debtor_accounting.debtor_account; }
  Invoice_number get_next_invoice_number() const { return debtor_accounting.next_invoice_number; }
  // True for a valid account key equal to the collective account while debtor
  // accounting is on; false for every invoice key.
  bool is_debtor_account(const Account_or_invoice_number& key) const;
  bool is_debtor_account_number(const Account_number& number) const;

  // The collective account's description from the chart; the empty
  // description when there is none. Precondition: the book is valid.
  Account_description get_debtor_account() const;
  // Every invoice in number order with its customer's name (empty for an
  // unknown customer) and its open balance; empty for an invalid book.
  std::vector<Invoice_with_balance> get_invoices_with_balance() const;
  // The sum of the open balances of the customer's invoices (uuids compared
  // byte for byte); a valid zero when it has none.
  Money get_customer_balance(const Customer& customer) const;
  // While debtor accounting is on, refuses (std::runtime_error) an account
  // whose name or a shortcut reads as an invoice number ("F" or "f" and a
  // digit); such texts would be taken for invoice keys.
  void check_account_name_for_debtors(const Account_description& account) const;
  // Switches debtor accounting on with `account` (an asset account of the
  // chart without postings) as collective account: it keeps only the
  // shortcut "&deb" and loses its VAT code, keeping its ERST number (the ERST
  // report needs one on every account with postings); invoices start at
  // `first_number`. Refuses (std::runtime_error, nothing changed) a chart
  // with an invoice-like name or shortcut ("Konto \"<n>, <name>\" har et navn
  // eller genvej, ..."), "Ugyldig debitorkonto" (also for an account the
  // chart lacks), "Der findes allerede posteringer på konto <n>", "Konto <n>
  // er ikke en aktivkonto", "Den specielle genvej '&deb' er allerede
  // defineret for konto <n>, <name>", invalid_first_invoice_number_text.
  // kontoplan.csv and the master data are written as one step; a failed
  // write leaves files and book as they were. Preconditions: the book is
  // valid, debtor accounting is off.
  void activate_debtor_accounting(const Account_description& account, const Invoice_number& first_number);
  // The refusals of activate_debtor_accounting for the chart and the
  // collective account, in its order, without changing anything; a caller
  // checks its fields with them before it asks for anything else.
  void check_debtor_collective_account(const Account_description& account) const;
  // The refusal of an invalid first invoice number, which says what a valid
  // one looks like.
  static constexpr const char* invalid_first_invoice_number_text =
      "Første fakturanummer er ikke gyldigt.\n"
      "Skriv et helt tal fra 1 til 9999999, eventuelt med F foran, for eksempel 1 eller F1001.";

  // ---- Year change

  // The book's name with every free-standing four-digit year of 1900..2099
  // moved on by one (2099 vanishes); empty text when the name holds no four
  // digits standing alone. Precondition: the book is valid.
  std::string compose_new_book_name() const;
  // The income sum account of the period's result ("&pr", else "periodens
  // resultat"). std::runtime_error naming the fault when the chart lacks it
  // or it has another type. Precondition: the book is valid.
  Account_description get_result_account() const;
  // The liability account the result is carried to ("&or", else "årets
  // resultat"), refused the same way.
  Account_description get_carried_result_account() const;

  // Post-close entries (efterposteringer.csv): lines posted in a closed book
  // that the next period's book must receive. Neither read-only nor closed is
  // tested, except by the import. Each operation writes its files as one step and changes the book
  // only after success; a failure leaves files and book as they were.
  // Precondition for all: the book is valid.

  // Appends the lines to the post-close entries and saves them with the
  // master data.
  void append_post_close_daybook_entries(const std::vector<Daybook_entry>& lines);
  // Writes the post-close entries to `path` in the daybook file form (with
  // its sidecar) and empties them in the book; the master data follow unless
  // the book is read-only. Nothing happens when there are none. Refuses a
  // path inside the book's folder ("Efterposteringerne kan ikke overføres til
  // en fil i regnskabets egen mappe").
  void transfer_post_close_daybook_entries(const std::filesystem::path& path);
  // Appends the lines of the post-close file at `path` (the daybook file
  // form) to the daybook and saves it with the master data, which keep the
  // file's fingerprint with the time of the import. Refuses before anything
  // is written: a read-only or closed book ("Regnskabet er
  // skrivebeskyttet", "Regnskabet er afsluttet"); a file that cannot be
  // opened ("fejl ved åbning af filen"); a file whose first line is neither
  // the heading nor an entry with a date ("Filen \"<path>\" er ikke en fil
  // med efterposteringer:\n..."); a file imported into this book before
  // ("Filen \"<path>\" er allerede indlæst i dette regnskab (<time>)");
  // a file that its ".checksum" sidecar does not match ("Filen \"<path>\"
  // stemmer ikke med sin kontrolsum ..."); a file that does not read as a
  // daybook file or ends inside a line ("Filen \"<path>\" er beskadiget
  // ..."); a line without a date or dated outside the book's year
  // ("Kladdepost nr. <n> i filen \"<path>\" ..."). A file without a sidecar
  // cannot be checked: only when every other check has passed is
  // `accept_unchecked` asked, and when it says no, nothing changes and the
  // result is false. Otherwise true, or the writers' errors. The file is read
  // by read_post_close_file, whose errors this passes on.
  bool import_daybook_entries(const std::filesystem::path& path, const std::function<bool()>& accept_unchecked);
  // The same for a file read already (on a job thread, say).
  bool import_daybook_entries(const Post_close_file& file, const std::function<bool()>& accept_unchecked);
  // Attaches a copy of the file at `path` to the daybook line(s) of `key`
  // (which may be invalid) and saves the master data; should those fail, the
  // attachment is taken back. Throws "Regnskabet er skrivebeskyttet" and
  // the voucher list's errors.
  Daybook_vouchers::Add_result add_daybook_voucher(const Transaction_or_invoice_number& key,
                                                   const std::filesystem::path& path);
  // The edits of an attached voucher file, each refusing a read-only book
  // ("Regnskabet er skrivebeskyttet") before anything changes. Moving a file
  // to another key (any key, valid or not; the next sequence number there)
  // and renaming it (Daybook_vouchers::change_original_filename's rule) first
  // save the master data as a new state, then the list; both return the new
  // record. Removing deletes the file from the list and the folder, then
  // saves the master data. Precondition: `record` is in the book's list.
  // Throw the writers' and the voucher list's errors; a failure of the list
  // leaves the list as it was.
  Daybook_voucher_record change_daybook_voucher_transaction_number(const Daybook_voucher_record& record,
                                                                   const Transaction_or_invoice_number& key);
  Daybook_voucher_record change_daybook_voucher_original_filename(const Daybook_voucher_record& record,
                                                                  const std::filesystem::path& new_name);
  void remove_daybook_voucher(const Daybook_voucher_record& record);

  // ---- Shared by the book operations

  // The chart's reading of a user's text, invoice numbers allowed exactly
  // when debtor accounting is on.
  Account_or_invoice_number lookup_account_or_invoice(std::string_view text) const;
  // The open balance of an invoice in the journal.
  Money get_invoice_balance(const Invoice_number& invoice) const;

  // ---- Creating, opening and restoring (each yields a valid book holding
  // its folder's lock, or throws the error that stopped it; a failed create
  // or restore leaves no folder and no index entry behind)

  // A new book folder written whole from the given registers, named
  // new_book_name_form(name). Throws "Regnskabets navn er tomt" (also for a
  // name of nothing that shows), refuse_undrawable_book_name's refusal,
  // "Regnskabets start- eller slutdato er ugyldig", the user files' folder
  // errors and the writers' errors.
  static Book create_new_book(Kolvaro_user_files& user_files, const General_settings& general_settings,
                              const Temporary_settings& temporary_settings, const std::string& name,
                              const Simple_date& start_date, const Simple_date& end_date, const Layout& layout,
                              const Vat_codes& vat_codes, const std::vector<Daybook_entry>& daybook,
                              const Customers& customers, const std::vector<Product>& products,
                              const Invoices& invoices, const Debtor_accounting_data& debtor_accounting,
                              const std::map<std::string, std::string>& company_information);
  // The book of the index under this name; an older writable book is
  // rewritten in the current file version. Before its files are read, a
  // save that a killed writer left half done is completed and the
  // temporaries left in the folder are removed. Throws the owner's, the reader's
  // and the writers' errors, and the three-line name mismatch text.
  static Book open_existing_book(Kolvaro_user_files& user_files, const General_settings& general_settings,
                                 const Temporary_settings& temporary_settings, const std::string& name);
  // Reads the owner's book folder as open_existing_book does (every register
  // file through its checksum sidecar, the consistency checks, the name in
  // the master data against the owner's) and keeps nothing: for a copy that
  // must not be taken of a book the program would refuse to open. Like
  // opening, it first completes a save a killed writer left half done; it
  // never rewrites an older book. Throws what opening would throw for the
  // folder. Precondition: the owner holds its lock.
  static void check_existing_book(const Book_owner& owner);
  // A new book made from an unpacked backup folder, whose files move into
  // the book's new folder (copied when the two lie on different file
  // systems): the unpacked folder gives them up, also when the restore fails
  // after that, and is the caller's to remove. Links in it are refused. A
  // save that a killed writer left half done in it is completed first, and a
  // replacement record that asks for more is refused as damage.
  // Throws "Regnskabets navn er tomt" before any folder is made, then as above,
  // but as the user reads it after the failed restore has removed the new
  // folder (rethrow_as_restore_failure): the book's files named by their
  // paths in the book, and one the backup lacks told as missing.
  static Book restore_from_folder(Kolvaro_user_files& user_files, const General_settings& general_settings,
                                  const Temporary_settings& temporary_settings,
                                  const std::filesystem::path& unpacked_folder);
  // As restore_from_folder, for the backup of a book the index already holds
  // under a name that shows like the backup's, which the copy replaces: the
  // book Kolvaro_user_files::find_restored_book gives for the name in the
  // backup's master data (of two books earlier versions named alike, the one
  // of exactly that name). That book is locked first
  // (Sentinel::lock_failed when it is in use; nothing changed), the copy is
  // made whole in a new folder the index does not list, and only then is the
  // book's index entry pointed at it, under the copy's name; the old folder
  // is removed last (a failure to remove it is logged). A failure or a killed
  // process before the index is written leaves the existing book as it was.
  // A name that shows like no book's is restored as by restore_from_folder.
  static Book restore_replacing_existing(Kolvaro_user_files& user_files, const General_settings& general_settings,
                                         const Temporary_settings& temporary_settings,
                                         const std::filesystem::path& unpacked_folder);
  // Reads the book in a folder of an unpacked backup as opening it would
  // (every file through its checksum, the lineage, every register, the
  // balance) and returns the name its master data give it. Throws what
  // opening throws; writes nothing but what opening writes in that folder.
  static std::string check_unpacked_book(const std::filesystem::path& unpacked_folder);
  // Reads a book folder as check_unpacked_book does, and writes nothing in
  // it: no save is completed, no leftover temporary and no daybook voucher
  // file that no line names is removed (such a file is logged; the next
  // opening removes it). For a folder its caller holds locked and has
  // completed interrupted saves in (complete_interrupted_replacements), as a
  // backup packs it while this runs beside it. Throws what opening throws.
  static std::string check_book_folder_as_it_lies(const std::filesystem::path& folder);

  // ---- Saving. Every save writes its files the safe way: a failure leaves
  // the files on disk and the book in memory as they were.

  // One register to its file in the book folder (not necessarily the book's
  // own register). Throws "Fejl ved skrivning af <noun> til filen
  // \"<path>\": <reason>". Precondition: is_valid().
  void save(const Layout& chart) const;
  void save(const Vat_codes& codes) const;
  void save(const std::vector<Daybook_entry>& lines) const;
  void save(const std::vector<Daybook_entry>& lines, const std::filesystem::path& path) const;
  // A journal whose total is not zero takes the fatal path.
  void save(const Journal& journal_to_save) const;
  void save(const Journaled_daybook_entries& entries) const;
  void save(const std::vector<Product>& product_list) const;
  void save(const Invoices& invoice_register) const;
  void save(const Customers& customer_register) const;
  void save(const std::map<std::string, std::string>& company) const;
  // Every file of the book from its own members; all files are replaced
  // together once every one was written. The voucher lists (kladdebilag.csv,
  // bilag.csv) come first, each written by its collection.
  void save_all();
  // stamdata.csv (file version 4, a new "uuid2", "Senest opdateret") and one
  // more lineage row, replaced together; the book's metadata and lineage
  // change only after both were written.
  void save_metadata_and_update_lineage();
  // Appends the row and writes slægtslinje.csv; the lineage changes after.
  void update_lineage(const Simple_date_time& time, const std::string& uuid);
  // Replaces the daybook when the lines differ and saves it with the
  // metadata; the book changes only after the files were written. Throws
  // "Regnskabet er skrivebeskyttet" for a read-only book.
  void update_daybook(const std::vector<Daybook_entry>& lines);
  // update_daybook in steps, for a write on another thread (daybook_save.hpp):
  // begin takes the lines (throws "Regnskabet er skrivebeskyttet" for a
  // read-only book); end, after the write ended (well or not), makes the
  // book hold what the write put in place, and nothing when it put nothing.
  Daybook_save begin_daybook_save(std::vector<Daybook_entry> lines) const;
  Daybook_save begin_daybook_save(Daybook_lines_to_save lines) const;
  void end_daybook_save(Daybook_save& save) noexcept;

  // ---- Checking and committing

  // The daybook's attached voucher files, for the screens that attach files
  // and hand them to the commit.
  Daybook_vouchers& get_daybook_vouchers() { return daybook_vouchers; }

  // The dry run: the postings the lines would give, warnings written to
  // `warnings` when given. The first form takes the book's own voucher files
  // and no invoice. Changes nothing; a read-only or closed book can be
  // checked. Throws check_voucher_file_names' errors and the daybook check's
  // refusals (Journal::daybook_error and its kinds). Precondition: is_valid().
  std::vector<Posting> check(const std::vector<Daybook_entry>& lines, std::ostream* warnings) const;
  std::vector<Posting> check(const std::vector<Daybook_entry>& lines, const Daybook_vouchers& voucher_files,
                             const Invoice_number& invoice, std::ostream* warnings) const;
  // Posts the lines. The daybook first becomes the lines (saved when they
  // differ from the stored daybook; kept even when the posting is refused);
  // then the journal, the posted daybook lines, the emptied daybook, the
  // master data and the lineage are written and replace the old files in one
  // step, and only then the book; `posted` turns true. Last the voucher files
  // with a valid key move into the book's voucher folder, each with a journal
  // comment, their keys in `moved_keys`; a failure there leaves `posted` true.
  // Throws "Regnskabet er skrivebeskyttet" before any change, the file-name
  // and daybook-check errors, the writers' errors and Vouchers::commit's.
  void commit_daybook_and_vouchers(const std::vector<Daybook_entry>& lines, Daybook_vouchers& voucher_files,
                                   bool& posted, std::set<Transaction_or_invoice_number>& moved_keys);
  // The daybook screen's form of the same posting. `post_close_lines` (the
  // lines a posting in a closed book leaves for the next period's book) are
  // appended to the post-close entries, and efterposteringer.csv is written
  // in the posting's own step: a refused or failed posting writes none of
  // them, so a retry adds them once. None given leaves the file alone.
  // `moved` receives the record of every voucher file moved into the
  // journal's voucher folder (also those moved before a failure there).
  void commit_daybook_and_vouchers(const std::vector<Daybook_entry>& lines, Daybook_vouchers& voucher_files,
                                   const std::vector<Daybook_entry>& post_close_lines, bool& posted,
                                   Daybook_vouchers::Record_set& moved);
  // Posts the lines of an invoice (issued true) or of a recorded one, with
  // the comment "udstedt til <name>, (<uuid>)" / "registreret for ..." under
  // the invoice's key, adds it to the register and advances the next invoice
  // number (F9999999, the last one, stays the next number, so the book still
  // opens; an invalid one stays invalid). The
  // register, journal, posted daybook lines, master data and lineage replace
  // the old files in one step; then the voucher files move as above. The
  // daybook is not touched. Preconditions: is_valid(), debtor accounting used,
  // the invoice's customer in the register. Throws as the daybook commit,
  // check_invoice_reads_back's refusals before any change (an unset invoice
  // date, a total above 1e13 kroner), and "Intern fejl: fakturanummer
  // <F-number> findes allerede".
  void commit_invoice(const Invoice& invoice, const std::vector<Daybook_entry>& lines,
                      Daybook_vouchers& voucher_files, bool issued);
  // Several comments, each under its key, written with the master data as
  // one step; the lineage grows by one row per comment. The journal, master
  // data and lineage change only after the files are in place. Throws
  // "Regnskabet er skrivebeskyttet" and the writers' errors. The voucher
  // lists' Journal_comment_adder of this book.
  void add_journal_comments(const std::vector<Journal_comment>& comments);

  // ---- States, dates and name. Refusals come before any change; a failed
  // write leaves the book and its files as they were.

  // "Regnskabet er skrivebeskyttet" / "Regnskabet er afsluttet".
  void check_not_read_only() const;
  void check_not_closed() const;
  void set_read_only(bool flag);
  // Marks the book closed ("Afsluttet" = "ja") with a new saved state; a
  // closed book stays as it is. staged_close.hpp splits this in two steps.
  void set_closed();
  void change_dates(const Simple_date& first, const Simple_date& last);
  // To new_book_name_form(new_name); also renames the book's index entry.
  // The name as it stands, in that form or not, changes nothing. Refuses an
  // empty name (or one of nothing that shows) with "Regnskabets navn må ikke
  // være tomt" and a character no font draws (refuse_undrawable_book_name).
  void rename(const std::string& new_name);
  void change_next_invoice_number(const Invoice_number& number);
  void add_journal_comment(const std::string& text, const Transaction_or_invoice_number& key);

  // ---- Register edits. Each refuses a read-only book ("Regnskabet er
  // skrivebeskyttet") and makes all its tests before it changes anything;
  // the register's file, posteringer.csv (for customer comments),
  // stamdata.csv and slægtslinje.csv are replaced together, and the book in
  // memory changes only after all were written. A refusal or a failed write
  // leaves the book and its files as they were. Precondition: is_valid().

  // The chart edits store each account in the form kontoplan.csv gives back
  // (account_as_stored, layout_file.hpp) and refuse, with the chart reader's
  // text, an account it would refuse: a VAT code on an account that is not an
  // income or expense account, an ERST number on a sum or text account. They
  // refuse a name or shortcut of digits alone that is another account's
  // number: given to an account they add or change, or the number of an
  // account they add (Layout::check_no_name_is_a_number).

  // A new account. Throws the debtor guard's and the chart's refusals.
  void add_account(const Account_description& account);
  // Replaces the account of the same number (precondition: it exists).
  // Refuses a new shortcut for the debtor collective account, a type change
  // the temporary settings do not allow, and a regular account with postings
  // becoming a sum or text account; else the chart's refusals.
  void update_account(const Account_description& account);
  // Removes the account; refuses the debtor collective account and an
  // account with postings. A number the chart lacks still saves the chart.
  void delete_account(const Account_number& number);
  // Adds the accounts in order; a refusal of any of them adds none.
  void add_accounts(const std::vector<Account_description>& accounts);

  // The customer edits store each customer in the form kunder.csv gives back
  // (customer_as_stored), so the register judges what a reopened book reads.

  // New customers (each with a new uuid), each leaving the journal comment
  // "Ny kunde '<name>'". Throws the register's refusals.
  void add_customer(const Customer& customer);
  void add_customers(const std::vector<Customer>& new_customers);
  // Replaces the customer of the same uuid (precondition: present); a changed
  // name leaves the comment "Kunde '<old>'->'<new>'".
  void update_customer(const Customer& customer);
  // Removes the customers (precondition: each present), each leaving
  // "Slettet kunde '<name>'"; refuses, before any change, a customer that
  // has invoices.
  void delete_customers(const std::vector<Customer>& old_customers);

  // The product edits store each product's texts in the form varer.csv gives
  // back (product_as_stored).

  // A new product at the end of the list. Refuses an empty shortcut ("Varen
  // skal have et navn"), a shortcut in use and a unit price above 1e13 kroner
  // (Money::too_large_text); a uuid in use is fatal.
  void add_product(const Product& product);
  // The product of the same uuid (fatal when there is none) moves to the end
  // in its new version; its own shortcut does not count as taken. Refuses as
  // add_product.
  void update_product(const Product& product);
  // Removes the products by uuid; one the list lacks is fatal.
  void delete_products(const std::vector<Product>& old_products);

  // The company information (firma.csv: the fixed invoice data) becomes
  // `company`, each key and value in the form firma.csv gives back; keys the
  // program does not know are written like the others. firma.csv, stamdata.csv
  // and slægtslinje.csv are replaced together. A closed book is not refused
  // (its callers decide). Throws "Fejl ved skrivning af firmadata til filen
  // \"<path>\": <reason>" and the other writers' errors.
  void update_company_information(const std::map<std::string, std::string>& company);

  // The book's VAT codes become `codes` (momskoder.csv). A closed book may
  // still change them. Logs "vat codes saved to \"<path>\"".
  void save_vat_codes(Vat_codes codes);

 private:
  friend class Book_test_access;
  friend class Book_files_batch;
  friend class Staged_close;

  // A file that only grows (posteringer.csv, bogførte_kladdeposter.csv) as
  // the book last read or wrote it: its bytes, and how many of the journal's
  // entries (of the posted lines) they hold, byte for byte as the book
  // writes them. Empty when that is not known: the next write is whole.
  struct Grown_file {
    // As the reading or the replacement learnt them.
    std::shared_ptr<const std::optional<Fingerprinted_bytes>> bytes;
    // The bytes, when known.
    const Fingerprinted_bytes* known() const;
    std::size_t records = 0;
    // Whether the bytes are what the book writes of those records; bytes
    // read from a file another program wrote are not.
    bool as_written = false;
    // The last of those records as written: the book's list must still
    // have it there for the file to grow.
    std::string last_record;
  };
  // What a file written whole holds: `bytes` as the staging gave them, all
  // `records` records, the last of them `last_record`.
  static Grown_file written_whole(std::shared_ptr<const std::optional<Fingerprinted_bytes>> bytes,
                                  std::size_t records, std::string last_record);
  // The record at `position` of the journal, of the posted lines (empty
  // text for no record).
  static std::string record_of(const Journal& journal, std::size_t position);
  static std::string record_of(const Journaled_daybook_entries& lines, std::size_t position);
  // posteringer.csv of `changed` (this book's journal or a copy of it, with
  // entries appended), staged in the batch: when the file on disk is still
  // the one journal_file describes, its bytes are copied and only the
  // records of the entries after them are written, the fingerprint carried
  // on; otherwise the file is written whole. Returns what the file will be
  // once the batch has put it in place. A journal whose total is not zero
  // takes the fatal path.
  Grown_file stage_journal(Book_files_batch& batch, const Journal& changed) const;
  // bogførte_kladdeposter.csv of the posted lines and `new_entries` after
  // them, staged the same way.
  Grown_file stage_journaled_daybook_entries(Book_files_batch& batch,
                                             const std::vector<Journaled_daybook_entry>& new_entries) const;
  // Those lines appended to the book's list once the batch is in place.
  void append_journaled_daybook_entries(const std::vector<Journaled_daybook_entry>& new_entries) noexcept;
  // posteringer.csv of `changed`, then bogførte_kladdeposter.csv as above,
  // staged in the batch in this order; the two are written side by side.
  // `after_journal` and `after_entries` receive what the files will be.
  void stage_journal_and_entries(Book_files_batch& batch, const Journal& changed,
                                 const std::vector<Journaled_daybook_entry>& new_entries, Grown_file& after_journal,
                                 Grown_file& after_entries) const;

  // Fills every register from the folder's files and checks the whole; a
  // killed writer's replacement is completed and its temporaries removed
  // first. The caller holds the folder's lock. The two big files are read
  // side by side, each from the disk once; journal_file and
  // posted_lines_file learn what they hold. Without `tidy`, the folder is
  // only read: nothing is completed or removed first, and no orphaned
  // daybook voucher file is removed (check_book_folder_as_it_lies).
  void read_book_folder(bool tidy = true);
  // Throws the three-line name mismatch text when the name read from the
  // master data is not `index_name`, the name the book was opened by, both
  // in the index's form (index_name_form).
  void check_stored_name(const std::string& index_name) const;
  // restore_from_folder and restore_replacing_existing.
  static Book restore(Kolvaro_user_files& user_files, const General_settings& general_settings,
                      const Temporary_settings& temporary_settings, const std::filesystem::path& unpacked_folder,
                      bool replace_existing);
  // Every file of a whole save but the journal, master data and lineage,
  // staged in the batch; the voucher lists are written by their collections
  // first (what they write is what their files hold, or files that an older
  // book does not read).
  // Returns what bogførte_kladdeposter.csv will be.
  Grown_file stage_registers(Book_files_batch& batch) const;
  // Loads the voucher lists of the folder (kladdebilag, bilag); below file
  // version 3 they start empty, bound to their files. Without `tidy` an
  // orphaned daybook voucher file is only logged (Daybook_vouchers::load).
  void bind_voucher_collections(int file_version, bool tidy = true);
  // After a write of the program's own that adds nothing a backup taken
  // before it lacks (a restore's note in the journal, an older book brought
  // to the current file version): stamdata.csv gets the last update as its
  // last backup, so the book is not taken as changed since its backup.
  void count_as_backed_up();
  // The journal, stamdata.csv and slægtslinje.csv of a changed state as one
  // step; the journal and metadata given replace the book's after success.
  // `stage_first` adds further files to the same step, put in place before
  // the journal; the caller swaps in what they hold after success.
  void commit_state(Journal* changed_journal, Metadata changed_metadata,
                    const std::function<void(Book_files_batch&)>& stage_first = {});

  Kolvaro_user_files* user_files = nullptr;
  const General_settings* general_settings;
  const Temporary_settings* temporary_settings;
  std::optional<Book_owner> owner;  // empty in the empty book
  std::string name;
  std::filesystem::path folder;
  Simple_date start_date;
  Simple_date end_date;
  bool closed = false;
  bool read_only = false;
  std::string state_when_opened;  // "uuid2" when the book was opened
  Debtor_accounting_data debtor_accounting;
  Metadata metadata;
  Lineage lineage;
  Layout layout;
  Vat_codes vat_codes;
  std::vector<Daybook_entry> daybook;
  Journal journal;
  Journaled_daybook_entries journaled_daybook_entries;
  // The two files that only grow, as last read or written. Every change of
  // the journal or the posted lines ends in a write of their files (or in
  // the way back), so that what these say stays true.
  Grown_file journal_file;
  Grown_file posted_lines_file;
  std::vector<Daybook_entry> post_close_entries;
  Daybook_vouchers daybook_vouchers;
  Vouchers vouchers;
  Customers customers;
  std::vector<Product> products;
  Invoices invoices;
  std::map<std::string, std::string> company_information;
};

// Refuses the first attached file with a valid key (in key order) whose
// original file name is empty ("Filnavn for en af bilagsfilerne mangler"),
// or whose name as posting stores it (stored_voucher_file_name: characters
// that the cleaning drops are dropped) is too long for the voucher folder
// ("Bilagsfilen \"<name>\"\nhar et navn, der er lidt vel langt - ...", the
// name as attached in utf_convert::visible_form). The length refusal is a
// Journal::daybook_error of the first of the daybook's `lines` whose voucher
// number is the file's key ("Kassekladde linje <n>: ..."), when there is
// one. Files with an invalid key are not looked at.
void check_voucher_file_names(const Daybook_vouchers::Record_set& voucher_files,
                              const std::vector<Daybook_entry>& lines = {});

// ---- Metadata values that the book operations set

// "Startdato" / "Slutdato" as year-month-day; the key is made when absent.
void set_start_date(Metadata& metadata, const Simple_date& date);
void set_end_date(Metadata& metadata, const Simple_date& date);
// "Næste fakturanummer" as "F" and the digits.
void set_next_invoice_number(Metadata& metadata, const Invoice_number& number);

// ---- Small shared functions

// The one-row lineage of the metadata's creation time and "uuid1".
// Throws the metadata's errors for an unreadable time or a missing name.
Lineage new_lineage_from_metadata(const Metadata& metadata);
// The uuid of the first row; empty text for an empty lineage.
std::string lineage_ancestor_uuid(const Lineage& lineage);
// Plain decimal digits: 12345 gives "12345".
std::string unsigned_to_text(unsigned long long n);
// 1900..2099 read like any bounded number; an invalid Year otherwise. Never throws.
Year year_from_text(std::string_view text);
// Exchange two whole registers.
void swap_customers(Customers& a, Customers& b);
void swap_journals(Journal& a, Journal& b);

}  // namespace sarnik
