/*
 * Keeps a growing list of time and uuid pairs in memory and moves it to and from a
 * semicolon-separated file. A save runs from write_lineage_file through update, which appends one
 * row, to write_lineage, which writes the whole list anew. A load runs from read_lineage_file
 * through parse_lineage, which gives back rows only when it found at least one. The two file
 * functions catch failures from the steps below them, log them and raise them again with the path
 * added.
 */
#include "kolvaro_engine/lineage.hpp"

#include <stdexcept>

#include "foundation/checksummed_file.hpp"
#include "foundation/contract.hpp"
#include "foundation/csv.hpp"
#include "foundation/logging.hpp"
#include "foundation/os_error.hpp"

namespace sarnik {
Lineage::Lineage(const Simple_date_time& birth, const std::string& birth_uuid) {
  check_precondition(birth.is_set(), "Lineage", "birth.is_valid()");
  PRECONDITION(!birth_uuid.empty());
  entries_.push_back({birth, birth_uuid});
}

void Lineage::update(const Simple_date_time& update_time, const std::string& current_uuid,
                     std::ostream& out) {
  check_precondition(update_time.is_set(), "update", "update_time.is_valid()");
  PRECONDITION(!current_uuid.empty());
  // Checked before the append, as the new row would otherwise become the ancestor of a lineage
  // that never had one.
  if (entries_.empty())
    throw std::runtime_error("Intern fejl: opdatering af slægtslinje uden stamfader");
  // The row stays in memory even if the writing below throws, which is why write_lineage_file
  // calls this on its own copy.
  entries_.push_back({update_time, current_uuid});
  write_lineage(*this, out);
}

std::string lineage_time_text(const Simple_date_time& time) { return time.to_string(); }

void write_lineage(const Lineage& lineage, std::ostream& out) {
  if (lineage.empty()) throw std::runtime_error("Intern fejl: slægtslinje uden stamfader");
  csv::writer writer(out, {"tid", "uuid"}, csv::dialect{';', true});
  if (out.fail()) throw std::runtime_error("Skrivefejl");
  for (const Lineage_entry& entry : lineage.entries()) {
    writer.write_record({lineage_time_text(entry.time), entry.uuid});
    if (out.fail()) throw std::runtime_error("Skrivefejl");
  }
}

std::vector<Lineage_entry> parse_lineage(std::istream& in) {
  csv::reader reader(in, true, csv::dialect{0, true});
  std::vector<Lineage_entry> entries;
  int line = 1;
  std::vector<std::string> record;
  for (;;) {
    reader.read_record(record);
    // The end of the file and a read error both end the loop here; the check of bad() after it
    // tells them apart.
    if (in.fail()) break;
    ++line;
    if (record.empty()) continue;
    const std::string& time_text = field_or_empty(record, 0);
    const std::string& uuid = field_or_empty(record, 1);
    if (time_text.empty() || uuid.empty())
      throw std::runtime_error("Slægtslinje: fejl i linje " + std::to_string(line) + ": dt: '" +
                               time_text + "', uuid '" + uuid + "'");
    Simple_date_time time = try_parse_date_time(time_text);
    if (!time.is_set())
      throw std::runtime_error("Ugyldigt tidsstempel i slægtslinje linje " +
                               std::to_string(line));
    entries.push_back({time, uuid});
  }
  if (in.bad()) throw std::runtime_error("Læsefejl");
  if (entries.empty()) throw std::runtime_error("Tom slægtslinjefil");
  return entries;
}

Lineage read_lineage_file(const std::filesystem::path& path) {
  try {
    fingerprint_protected_ifile in(path, std::ios::in | std::ios::binary, false);
    return Lineage(parse_lineage(in));
  } catch (const std::exception& e) {
    const std::string text =
        "Fejl ved læsning af slægtslinjefil \"" + path.string() + "\": " + user_error_text(e);
    logging::log_error() << text;
    throw std::runtime_error(text);
  }
}

Lineage write_lineage_file(Lineage lineage, const Simple_date_time& update_time,
                           const std::string& current_uuid, const std::filesystem::path& path) {
  try {
    fingerprint_protected_ofile out(path, std::ios::out | std::ios::binary | std::ios::trunc);
    if (!out.is_open()) throw std::runtime_error("filen kunne ikke oprettes");
    lineage.update(update_time, current_uuid, out);
    // Closed inside the try, so that a failure raised here also gets the path and the log entry,
    // and the lineage is returned only after the close.
    out.close();
    return lineage;
  } catch (const std::exception& e) {
    const std::string text =
        "Fejl ved skrivning af slægtslinje til filen \"" + path.string() + "\": " + user_error_text(e);
    logging::log_error() << text;
    throw std::runtime_error(text);
  }
}

}  // namespace sarnik
