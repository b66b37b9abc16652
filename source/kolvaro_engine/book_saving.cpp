// Saving a book. Every file is first written whole under a temporary name
// (with its sidecar) and only then put in place; an operation that changes
// several files replaces them together once every one of them was written,
// and the book in memory changes after that. A failure thus leaves the files
// and the book as they were.
#include <functional>
#include <memory>
#include <span>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "foundation/checksummed_file.hpp"
#include "foundation/contract.hpp"
#include "foundation/internal_error.hpp"
#include "foundation/key_value_file.hpp"
#include "foundation/logging.hpp"
#include "foundation/os_error.hpp"
#include "kolvaro_engine/book.hpp"
#include "kolvaro_engine/book_files.hpp"
#include "kolvaro_engine/book_files_batch.hpp"
#include "kolvaro_engine/daybook_save.hpp"
#include "kolvaro_engine/journal_file.hpp"
#include "kolvaro_engine/layout_file.hpp"
#include "kolvaro_engine/user_files.hpp"

namespace sarnik {

namespace fs = std::filesystem;

// u8string() gives UTF-8 bytes on any platform, but as char8_t, which does not convert to
// std::string by itself, so the bytes are copied one by one. The ø in "bogførte" thus takes two
// chars.
std::string path_text(const fs::path& path) {
  const std::u8string text = path.u8string();
  return std::string(text.begin(), text.end());
}

// Nothing is carried here, so the handle that stage_file() returns is null and is dropped.
void Book_files_batch::stage(const fs::path& path, std::string_view noun,
                             const std::function<void(std::ostream&)>& write) {
  stage_file(path, noun, false, [&](fingerprint_protected_ofile& out) { write(out); });
}

// Adds only the tail when the file can begin with the bytes the caller knows; without known bytes,
// or when begin_with() answers no, the whole file is written. The two writers must give the same
// file in the end: for 100 known records out of 103, write_tail writes the last 3 and write_whole
// all 103.
Placed_bytes Book_files_batch::stage_grown(const fs::path& path, std::string_view noun,
                                           const Fingerprinted_bytes* known,
                                           const std::function<void(std::ostream&)>& write_tail,
                                           const std::function<void(std::ostream&)>& write_whole) {
  return stage_file(path, noun, true, [&](fingerprint_protected_ofile& out) {
    if (known != nullptr && out.begin_with(*known)) {
      logging::log_debug() << "\"" << path_text(path) << "\" grown";
      write_tail(out);
    } else {
      logging::log_debug() << "\"" << path_text(path) << "\" " << (known != nullptr ? "has changed: " : "")
                           << "written whole";
      write_whole(out);
    }
  });
}

// Runs the writer at once, so what it captures by reference need only live until this returns. The
// file joins the batch last: if opening, writing or preparing throws, the batch still holds just
// what was staged before. The result is null unless carried is set; otherwise it points to an
// optional that stays empty until replace() has succeeded.
Placed_bytes Book_files_batch::stage_file(const fs::path& path, std::string_view noun, bool carried,
                                          const std::function<void(fingerprint_protected_ofile&)>& write) {
  // Declared outside the try so that the handler can still ask it for the cause of a failed write.
  std::unique_ptr<fingerprint_protected_ofile> out;
  try {
    out = std::make_unique<fingerprint_protected_ofile>(path);
    if (!out->is_open()) throw std::runtime_error("filen kunne ikke oprettes");
    if (carried) out->keep_written();
    write(*out);
    // A stream normally reports a failed write through its state and not by throwing, so without
    // this test a half-written file would be prepared and staged.
    if (!*out) throw std::runtime_error("Skrivefejl");
    out->prepare();
    Staged staged{std::move(out), carried ? std::make_shared<std::optional<Fingerprinted_bytes>>() : nullptr};
    // Copied before staged is moved into the list, as the move leaves staged.placed null. The
    // caller and the batch now share one optional.
    Placed_bytes placed = staged.placed;
    files.push_back(std::move(staged));
    return placed;
  } catch (const std::exception& error) {
    // A writer of records sees only that the stream went bad ("Skrivefejl");
    // the writer kept why (a full disk, say).
    std::string reason = user_error_text(error);
    // The cause is null when the writer was never made, or kept no failure; the reason from the
    // caught error then stands.
    if (const std::exception_ptr cause = out ? out->write_failure() : nullptr) {
      try {
        std::rethrow_exception(cause);
      } catch (const std::exception& kept) {
        reason = user_error_text(kept);
      }
    }
    // For the VAT codes with a bad stream and no kept cause, the text reads: Fejl ved skrivning af
    // momskoder til filen "<path>": Skrivefejl.
    const std::string text = "Fejl ved skrivning af " + std::string(noun) + " til filen \"" + path_text(path) +
                             "\": " + reason;
    logging::log_error() << text;
    throw std::runtime_error(text);
  }
}

// Hands the staged files over together, in the order they were staged. If that throws, the error
// is logged and passed on, the files stay in the batch and no handle is filled, so a caller must
// not take over its changed state.
void Book_files_batch::replace() {
  std::vector<fingerprint_protected_ofile*> pointers;
  pointers.reserve(files.size());
  for (Staged& staged : files) pointers.push_back(staged.file.get());
  try {
    replace_together(std::span<fingerprint_protected_ofile* const>(pointers));
  } catch (const std::exception& error) {
    logging::log_error() << error.what();
    throw;
  }
  // The handles are filled only now that the files are in place, and before clear() destroys the
  // writers that written() is asked of.
  for (Staged& staged : files)
    if (staged.placed) *staged.placed = staged.file->written();
  files.clear();
}

// Moves the other batch's files behind this one's: 2 files taking 3 gives 5, and the other is left
// empty. Handles given out by the other batch move along and are filled by this batch's replace().
// Room is reserved first, so running out of memory there leaves both batches untouched.
void Book_files_batch::take(Book_files_batch& other) {
  files.reserve(files.size() + other.files.size());
  for (Staged& staged : other.files) files.push_back(std::move(staged));
  other.files.clear();
}

// Destroying the staged files needs fingerprint_protected_ofile as a complete type, which
// checksummed_file.hpp gives here. Files that were never replaced go with the batch.
Book_files_batch::~Book_files_batch() = default;

// ---- The files one by one

void Book_files_batch::add(const fs::path& folder, const Layout& chart) {
  stage(chart_of_accounts_file_path(folder), "kontoplan", [&](std::ostream& out) { write_layout(out, chart); });
}

void Book_files_batch::add(const fs::path& folder, const Vat_codes& codes) {
  stage(folder / "momskoder.csv", "momskoder", [&](std::ostream& out) { write_vat_codes(out, codes); });
}

void Book_files_batch::add_daybook(const fs::path& path, const std::vector<Daybook_entry>& lines) {
  logging::log_debug() << "saving daybook to " << path_text(path);
  stage(path, "kassekladde", [&](std::ostream& out) { write_daybook(out, lines); });
}

Placed_bytes Book_files_batch::add(const fs::path& folder, const Journal& journal) {
  logging::log_debug() << "saving journal";
  // Tested before the file is opened, so a journal that does not balance is never staged.
  if (!journal.book_balance().is_null()) fatal_internal_error("Ubalance i posteringsjournal!");
  return stage_file(folder / "posteringer.csv", "posteringer", true,
                    [&](fingerprint_protected_ofile& out) { write_journal(out, journal); });
}

Placed_bytes Book_files_batch::add(const fs::path& folder, const Journaled_daybook_entries& entries) {
  logging::log_debug() << "saving journaled daybook entries";
  return stage_file(folder / "bogførte_kladdeposter.csv", "bogførte kladdeposteringer", true,
                    [&](fingerprint_protected_ofile& out) { write_journaled_daybook_entries(out, entries); });
}

void Book_files_batch::add(const fs::path& folder, const std::vector<Product>& products) {
  const fs::path path = folder / "varer.csv";
  logging::log_debug() << "saving products to " << path_text(path);
  stage(path, "vareregister", [&](std::ostream& out) { write_products(out, products); });
}

void Book_files_batch::add(const fs::path& folder, const Invoices& invoices) {
  const fs::path path = folder / "fakturaer.csv";
  logging::log_debug() << "saving invoices to " << path_text(path);
  stage(path, "fakturaliste", [&](std::ostream& out) { write_invoices(out, invoices); });
}

void Book_files_batch::add(const fs::path& folder, const Customers& customers) {
  const fs::path path = folder / "kunder.csv";
  logging::log_debug() << "saving customers to " << path_text(path);
  stage(path, "kunderegister", [&](std::ostream& out) { write_customers(out, customers); });
}

void Book_files_batch::add(const fs::path& folder, const std::map<std::string, std::string>& company) {
  stage(folder / "firma.csv", "firmadata", [&](std::ostream& out) { write_key_value_file(out, company); });
}

// Changes the metadata and lineage it is given, while the files may still fail to be replaced.
// Callers therefore pass copies and put them in the book after replace().
void Book_files_batch::add_state(const fs::path& folder, Metadata& metadata, Lineage& lineage,
                                 const std::string& program_version) {
  logging::log_debug() << "saving metadata";
  // Set before the metadata is staged, since stage() writes at once; the file gets the current
  // version whatever version the metadata held.
  metadata.set(file_version_label, unsigned_to_text(current_file_version));
  metadata.set(program_version_label, program_version);
  // Read once, so the metadata and the lineage carry the same time.
  const Simple_date_time time = now();
  stage(metadata_file_path(folder), "metadata", [&](std::ostream& out) { metadata.save(out, time); });
  // Read after metadata.save() has run, so the lineage gets the uuid as the save left it. Moving
  // this line up could give it an earlier one.
  const std::string uuid = metadata.uuid2();
  stage(lineage_file_path(folder), "slægtslinje", [&](std::ostream& out) { lineage.update(time, uuid, out); });
}

// ---- The book's saves

namespace {

// If add throws, replace() is not reached and the file on disk stays as it was.
void save_one(const std::function<void(Book_files_batch&)>& add) {
  Book_files_batch batch;
  add(batch);
  batch.replace();
}

}  // namespace

// This and the save() overloads below write what they are given to its file and change nothing in
// the book in memory; metadata and lineage are not written with it. Edits that need those go
// through commit_state().
void Book::save(const Layout& chart) const {
  check_precondition(is_valid(), "save", "is_valid()");
  save_one([&](Book_files_batch& b) { b.add(folder, chart); });
  logging::log_debug() << "layout saved to \"" << path_text(chart_of_accounts_file_path(folder)) << '"';
}

void Book::save(const Vat_codes& codes) const {
  check_precondition(is_valid(), "save", "is_valid()");
  save_one([&](Book_files_batch& b) { b.add(folder, codes); });
  logging::log_debug() << "vat codes saved to \"" << path_text(folder / "momskoder.csv") << '"';
}

void Book::save(const std::vector<Daybook_entry>& lines) const { save(lines, folder / "kassekladde.csv"); }

void Book::save(const std::vector<Daybook_entry>& lines, const fs::path& path) const {
  check_precondition(is_valid(), "save", "is_valid()");
  save_one([&](Book_files_batch& b) { b.add_daybook(path, lines); });
  logging::log_debug() << "daybook saved to \"" << path_text(path) << '"';
}

void Book::save(const Journal& journal_to_save) const {
  check_precondition(is_valid(), "save", "is_valid()");
  save_one([&](Book_files_batch& b) { b.add(folder, journal_to_save); });
  logging::log_debug() << "journal saved to \"" << path_text(folder / "posteringer.csv") << '"';
}

void Book::save(const Journaled_daybook_entries& entries) const {
  check_precondition(is_valid(), "save", "is_valid()");
  save_one([&](Book_files_batch& b) { b.add(folder, entries); });
  logging::log_debug() << "journaled daybook entries saved to \""
                       << path_text(folder / "bogførte_kladdeposter.csv") << '"';
}

void Book::save(const std::vector<Product>& product_list) const {
  check_precondition(is_valid(), "save", "is_valid()");
  save_one([&](Book_files_batch& b) { b.add(folder, product_list); });
  logging::log_debug() << "products saved";
}

void Book::save(const Invoices& invoice_register) const {
  check_precondition(is_valid(), "save", "is_valid()");
  save_one([&](Book_files_batch& b) { b.add(folder, invoice_register); });
  logging::log_debug() << "invoices saved";
}

void Book::save(const Customers& customer_register) const {
  check_precondition(is_valid(), "save", "is_valid()");
  save_one([&](Book_files_batch& b) { b.add(folder, customer_register); });
  logging::log_debug() << "customers saved";
}

void Book::save(const std::map<std::string, std::string>& company) const {
  check_precondition(is_valid(), "save", "is_valid()");
  save_one([&](Book_files_batch& b) { b.add(folder, company); });
  logging::log_debug() << "company information saved to \"" << path_text(folder / "firma.csv") << '"';
}

// Stages the registers, leaving the journal and the state to the caller. The voucher lists are
// saved directly and do not wait for replace(). The returned description of the posted lines must
// not become posted_lines_file until the batch is replaced.
Book::Grown_file Book::stage_registers(Book_files_batch& batch) const {
  // The voucher lists first: each is written by its collection, and what
  // they write is what their files already hold (or, for a new or older
  // book, files the old state does not read), so a failure later on leaves
  // the book in its old state.
  if (daybook_vouchers.folder_valid()) daybook_vouchers.save();
  if (vouchers.folder_valid()) vouchers.save();
  batch.add(folder, layout);
  batch.add(folder, vat_codes);
  batch.add_daybook(folder / "kassekladde.csv", daybook);
  // The count goes with the last record, whose index is one less: 3 lines give record 2.
  const std::size_t lines = journaled_daybook_entries.size();
  const Grown_file posted_lines = written_whole(batch.add(folder, journaled_daybook_entries), lines,
                                                record_of(journaled_daybook_entries, lines - 1));
  // The post-close entries are written in the same format as the daybook, under another file name.
  batch.add_daybook(folder / "efterposteringer.csv", post_close_entries);
  batch.add(folder, customers);
  batch.add(folder, products);
  batch.add(folder, invoices);
  batch.add(folder, company_information);
  return posted_lines;
}

// Everything that can fail on the way to disk comes before the members are assigned, so an
// exception from staging or replacing leaves metadata, lineage and both file descriptions
// unchanged.
void Book::save_all() {
  check_precondition(is_valid(), "save", "is_valid()");
  Book_files_batch batch;
  Grown_file new_posted_lines_file = stage_registers(batch);
  Grown_file new_journal_file =
      written_whole(batch.add(folder, journal), journal.size(), record_of(journal, journal.size() - 1));
  Metadata new_metadata = metadata;
  Lineage new_lineage = lineage;
  batch.add_state(folder, new_metadata, new_lineage, get_user_files().get_short_version());
  batch.replace();
  metadata = std::move(new_metadata);
  lineage = std::move(new_lineage);
  journal_file = std::move(new_journal_file);
  posted_lines_file = std::move(new_posted_lines_file);
  logging::log_debug() << "book '" << name << "' saved whole";
}

// Stages the caller's registers, then the journal if one is given, then metadata and lineage, and
// replaces them together. On success *changed_journal holds the book's old journal. The metadata
// comes by value because add_state() changes it. Registers staged by stage_first are not put in
// the book here: the caller does that after this returns, and must not when it throws.
void Book::commit_state(Journal* changed_journal, Metadata changed_metadata,
                        const std::function<void(Book_files_batch&)>& stage_first) {
  Book_files_batch batch;
  // Calling an empty std::function would throw; save_metadata_and_update_lineage() passes none.
  if (stage_first) stage_first(batch);
  Grown_file new_journal_file;
  if (changed_journal != nullptr) new_journal_file = stage_journal(batch, *changed_journal);
  Lineage new_lineage = lineage;
  batch.add_state(folder, changed_metadata, new_lineage, get_user_files().get_short_version());
  batch.replace();
  if (changed_journal != nullptr) {
    // Journal and file description change together, so that journal_file describes the journal now
    // in memory.
    swap_journals(journal, *changed_journal);
    journal_file = std::move(new_journal_file);
  }
  metadata = std::move(changed_metadata);
  lineage = std::move(new_lineage);
  if (logging::effective_level() >= logging::severity_level::debug) {
    logging::log_debug() << "book '" << name << "' metadata saved";
    metadata.log();
  }
}

void Book::save_metadata_and_update_lineage() {
  check_precondition(is_valid(), "save_metadata_and_update_lineage", "is_valid()");
  commit_state(nullptr, metadata);
}

// Writes the lineage file directly, without a batch. The member is assigned only once the writing
// has returned, so an exception leaves it as it was.
void Book::update_lineage(const Simple_date_time& time, const std::string& uuid) {
  check_precondition(is_valid(), "update_lineage", "is_valid()");
  lineage = write_lineage_file(lineage, time, uuid, lineage_file_path(folder));
}

// If write() throws, end_daybook_save() is not reached and the book keeps its old daybook.
void Book::update_daybook(const std::vector<Daybook_entry>& lines) {
  Daybook_save save = begin_daybook_save(lines);
  save.write();
  end_daybook_save(save);
}

// ---- The daybook saved in steps

Daybook_save::~Daybook_save() = default;

// Works on the save's own copies, but reads the book's daybook through stored_ and the taken lines
// through pointers: both must stay alive and unchanged until this returns.
void Daybook_save::write() {
  PRECONDITION(!tried_);
  // Set before the work, so a failed attempt counts too. A save cannot be run again, as its lines
  // have been taken and its metadata may have changed; a new one must be begun.
  tried_ = true;
  // The lines come either as a vector, already in lines_, or as pointers copied here. If both are
  // empty, the daybook is saved as empty.
  if (!taken_.lines.empty()) {
    lines_.reserve(taken_.lines.size());
    for (const Daybook_entry* line : taken_.lines) lines_.push_back(*line);
  }
  taken_ = {};
  // With no change written_ stays false, so end_daybook_save() does nothing, and neither metadata
  // nor lineage is written.
  if (lines_ == *stored_) {
    logging::log_debug() << "update_daybook skipped updating: no change";
    return;
  }
  Book_files_batch batch;
  batch.add_daybook(folder_ / "kassekladde.csv", lines_);
  batch.add_state(folder_, metadata_, lineage_, program_version_);
  batch.replace();
  // Reached only when replace() has succeeded; this is what lets end_daybook_save() change the
  // book.
  written_ = true;
}

// Copies metadata and lineage as they are now, and end_daybook_save() puts those copies in the
// book. A change made to either in between would be lost, so no other commit may come between
// begin and end.
Daybook_save Book::begin_daybook_save(std::vector<Daybook_entry> lines) const {
  check_precondition(is_valid(), "update_daybook", "is_valid()");
  check_not_read_only();
  Daybook_save save;
  save.lines_ = std::move(lines);
  // A pointer and not a copy: the book must stay where it is until write() is done.
  save.stored_ = &daybook;
  save.folder_ = folder;
  save.metadata_ = metadata;
  save.lineage_ = lineage;
  save.program_version_ = get_user_files().get_short_version();
  return save;
}

// The empty vector is a placeholder that lets the other overload do the checks and copies; write()
// fills lines_ from taken_.
Daybook_save Book::begin_daybook_save(Daybook_lines_to_save lines) const {
  Daybook_save save = begin_daybook_save(std::vector<Daybook_entry>{});
  save.taken_ = std::move(lines);
  return save;
}

// The files are already replaced, so the book must follow without failing. Going from 5 lines to 6
// leaves the book with 6 and the save with the old 5. Clearing written_ makes a second call do
// nothing, where it would otherwise swap the old lines back.
void Book::end_daybook_save(Daybook_save& save) noexcept {
  if (!save.written_) return;
  save.written_ = false;
  // Swapped, not copied: the save takes the old lines away with it.
  daybook.swap(save.lines_);
  std::swap(metadata, save.metadata_);
  std::swap(lineage, save.lineage_);
}

}  // namespace sarnik
