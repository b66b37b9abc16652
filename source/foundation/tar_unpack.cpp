#include "foundation/tar_unpack.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fstream>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <system_error>
#include <utility>
#include <vector>

#include "foundation/contract.hpp"
#include "foundation/danish_locale.hpp"
#include "foundation/file_system.hpp"
#include "foundation/logging.hpp"
#include "foundation/os_error.hpp"
#include "foundation/regular_file.hpp"
#include "foundation/utf_convert.hpp"

namespace sarnik::tar {
namespace fs = std::filesystem;
namespace {

constexpr std::size_t copy_chunk = 32768;
constexpr std::size_t probe_size = 2048;

std::string quoted(const fs::path& path) {
  std::string text = "\"";
  text += path.string();
  text += '"';
  return text;
}

// A text field: up to its first NUL, or whole.
std::string_view field(const Header_block& block, std::size_t offset, std::size_t length) {
  const std::string_view raw(block.data() + offset, length);
  return raw.substr(0, raw.find('\0'));
}

bool is_blank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r'; }

// An octal number after leading blanks, up to the first non-octal character;
// a field without digits counts as 0. Fields are at most 12 digits, so the
// value cannot overflow.
std::uint64_t octal_value(std::string_view text) {
  std::size_t i = 0;
  while (i < text.size() && is_blank(text[i])) ++i;
  std::uint64_t value = 0;
  for (; i < text.size() && text[i] >= '0' && text[i] <= '7'; ++i) value = value * 8 + static_cast<unsigned>(text[i] - '0');
  return value;
}

class Descriptor {
 public:
  explicit Descriptor(int fd = -1) : fd_(fd) {}
  ~Descriptor() {
    if (fd_ >= 0) ::close(fd_);
  }
  Descriptor(Descriptor&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}
  Descriptor& operator=(Descriptor&& other) noexcept {
    std::swap(fd_, other.fd_);
    return *this;
  }
  int get() const { return fd_; }
  bool valid() const { return fd_ >= 0; }

 private:
  int fd_;
};

std::vector<std::string_view> components(std::string_view name) {
  std::vector<std::string_view> parts;
  std::size_t start = 0;
  while (start <= name.size()) {
    const std::size_t slash = std::min(name.find('/', start), name.size());
    parts.push_back(name.substr(start, slash - start));
    start = slash + 1;
  }
  return parts;
}

bool is_drive(std::string_view component) {
  return component.size() >= 2 && component[1] == ':' &&
         ((component[0] >= 'A' && component[0] <= 'Z') || (component[0] >= 'a' && component[0] <= 'z'));
}

bool lies_outside(std::string_view name) {
  if (name.starts_with('/')) return true;
  const std::vector<std::string_view> parts = components(name);
  if (is_drive(parts.front())) return true;
  return std::any_of(parts.begin(), parts.end(), [](std::string_view part) { return part == ".."; });
}

// Links, devices and pipes would let an archive reach outside the target folder
// or the machine's devices; they are never recreated.
bool is_link_or_device(char typeflag) {
  return typeflag == '1' || typeflag == '2' || typeflag == '3' || typeflag == '4' || typeflag == '6';
}

// Opens the folder that will hold the last component of `name`, walking down
// from the target folder one component at a time without following links.
// Returns an invalid descriptor (errno set) when a component is missing or is
// not a real folder.
Descriptor open_parent(const fs::path& target_folder, const std::vector<std::string_view>& parts) {
  Descriptor folder(::open(target_folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  for (std::size_t i = 0; folder.valid() && i + 1 < parts.size(); ++i) {
    if (parts[i].empty() || parts[i] == ".") continue;
    const std::string part(parts[i]);
    folder = Descriptor(::openat(folder.get(), part.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
  }
  return folder;
}

// Creates the one folder `name` below the target folder (its parent must
// exist; an existing folder is accepted). Empty and "." components at the end
// name the folder before them, so "./" creates nothing.
void create_folder(const fs::path& target_folder, const std::string& name) {
  std::vector<std::string_view> parts = components(name);
  while (!parts.empty() && (parts.back().empty() || parts.back() == ".")) parts.pop_back();
  if (parts.empty()) return;
  const fs::path path = target_folder / name;
  const auto fail = [&path](int error) {
    logging::log_error() << "extract file: cannot create folder " << path << ": " << std::strerror(error);
    throw std::runtime_error("Kunne ikke oprette folderen " + quoted(path));
  };
  const Descriptor parent = open_parent(target_folder, parts);
  if (!parent.valid()) fail(errno);
  const std::string last(parts.back());
  if (::mkdirat(parent.get(), last.c_str(), 0777) == 0) return;
  const int error = errno;
  struct stat st {};
  if (error == EEXIST && ::fstatat(parent.get(), last.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 &&
      S_ISDIR(st.st_mode)) {
    return;
  }
  fail(error);
}

// Creates (or empties) the regular file `name` below the target folder. Refuses
// anything that is not a plain file of its own: a link, a pipe, a device or a
// file with a second name elsewhere.
Descriptor create_file(const fs::path& target_folder, const std::string& name) {
  const std::vector<std::string_view> parts = components(name);
  const Descriptor parent = open_parent(target_folder, parts);
  const std::string last(parts.back());
  if (!parent.valid() || last.empty() || last == ".") return Descriptor();
  Descriptor file(::openat(parent.get(), last.c_str(), O_WRONLY | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0666));
  if (!file.valid()) return file;
  struct stat st {};
  if (::fstat(file.get(), &st) != 0 || !S_ISREG(st.st_mode) || st.st_nlink != 1 ||
      ::ftruncate(file.get(), 0) != 0) {
    return Descriptor();
  }
  return file;
}

bool write_all(int fd, const char* data, std::size_t length) {
  while (length > 0) {
    const ssize_t n = ::write(fd, data, length);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    data += n;
    length -= static_cast<std::size_t>(n);
  }
  return true;
}

// A read of the archive that failed, told as such with the system's reason
// (which a file's stream knows), never as an archive cut short.
[[noreturn]] void throw_read_error(const std::istream& in) {
  throw std::runtime_error(read_failure_text("Læsefejl", in));
}

// Throws the read error of the last read, if it failed.
void refuse_failed_read(const std::istream& in) {
  if (in.bad()) throw_read_error(in);
}

bool all_nul(const char* data, std::size_t length) {
  return std::all_of(data, data + length, [](char c) { return c == '\0'; });
}

bool is_ustar_magic(std::string_view magic) { return magic == "ustar" || magic == "ustar "; }

// The entry kinds of the extended formats (pax headers, the GNU long names,
// sparse files, volume labels): this program writes none of them, so an
// archive that holds one was made by another program.
bool is_extension_entry(char typeflag) {
  return std::string_view("xgLKSVMND").find(typeflag) != std::string_view::npos && typeflag != '\0';
}

// An archive that the reader can tell was not made by this program: what it
// is instead ends the sentence "... er ikke en sikkerhedskopi fra Kolvaro".
struct Foreign_file : std::runtime_error {
  using std::runtime_error::runtime_error;
};

// Whether the archive's first block can begin an archive at all: an empty
// file, or one whose first block has no ustar magic, is something else (a
// text, a picture, another program's file). An all-NUL block is an empty
// archive's end marker and is left to the reader. Leaves `in` where it was.
void require_archive_start(std::istream& in) {
  const std::streamoff start = in.tellg();
  Header_block block{};
  in.read(block.data(), static_cast<std::streamsize>(block.size()));
  const auto got = static_cast<std::size_t>(in.gcount());
  refuse_failed_read(in);
  in.clear();
  in.seekg(start);
  if (got == 0) throw Foreign_file("den er tom");
  if (all_nul(block.data(), got)) return;
  if (got < magic_offset + magic_length || !is_ustar_magic(field(block, magic_offset, magic_length)))
    throw Foreign_file("den er ikke et arkiv");
}


// What an entry's header says, checked: a name that stays inside the target
// folder and shows what it holds, a kind that can be recreated, and the
// length of its data.
struct Entry {
  std::string name;
  bool is_folder = false;
  std::int64_t size = 0;
};

// Reads the header block at the current position and checks it; the stream
// is left at the entry's data. Empty at the end marker, which must be the
// last bytes of the archive. Raises std::runtime_error with the reader's
// texts, and Foreign_file for what tells of another program.
std::optional<Entry> read_entry(std::istream& in) {
  using logging::log_debug;
  const std::streamoff header_position = in.tellg();
  log_debug() << "tar extract file, position " << header_position;
  Header_block block{};
  in.read(block.data(), static_cast<std::streamsize>(block.size()));
  const auto got = static_cast<std::size_t>(in.gcount());
  if (got < block.size()) {
    refuse_failed_read(in);
    logging::log_error() << "tar extract file: expected to read tar header at position " << header_position
                         << ", but read only " << got << " bytes";
    throw std::runtime_error("Formatfejl");
  }

  if (all_nul(block.data(), block.size())) {
    log_debug() << "extract file: appears to be end of archive";
    const std::streamoff after_marker = in.tellg();
    char rest[block_size];
    in.read(rest, sizeof rest);
    refuse_failed_read(in);
    if (in.gcount() > 0) {
      throw std::runtime_error("Formatfejl: data efter slutmarkør, position " + std::to_string(after_marker));
    }
    return std::nullopt;
  }

  log_debug() << "extract file: check ustar signature";
  const std::string_view magic = field(block, magic_offset, magic_length);
  if (!is_ustar_magic(magic)) {
    // Whatever stands there comes from outside; it is not shown.
    throw std::runtime_error("Ikke korrekt arkivformat: intet gyldigt filhoved ved position " +
                             std::to_string(header_position));
  }
  log_debug() << "extract file: verify checksum";
  if (!header_checksum_ok(block)) throw std::runtime_error("Checksumfejl");

  log_debug() << "extract file: extract file name";
  const std::string_view prefix = field(block, prefix_offset, prefix_length);
  const std::string_view tail = field(block, name_offset, name_length);
  Entry entry;
  entry.name = prefix.empty() ? std::string(tail) : std::string(prefix) + "/" + std::string(tail);
  // The program never stores a name with a line break or another control
  // character of ASCII, nor one that is no UTF-8, and never packs one: such
  // an entry was put in by another program, would show as another name in
  // every list, and is neither logged nor shown. Every other name is one a
  // book may hold: earlier versions kept invisible format characters and
  // the marks that turn the text's direction in voucher file names, and
  // their books back up and restore like any other.
  if (!utf_convert::is_storable_name(entry.name)) {
    logging::log_error() << "tar extract file: entry name at position " << header_position
                         << " is no valid text or holds a control character";
    throw Foreign_file("den indeholder et filnavn med kontroltegn eller ugyldige tegn");
  }
  log_debug() << "extract file: resulting file name \"" << entry.name << "\"";
  std::replace(entry.name.begin(), entry.name.end(), '\\', '/');
  log_debug() << "file name normalized to \"" << entry.name << "\"";
  if (entry.name.empty()) throw std::runtime_error("Tomt filnavn");
  if (lies_outside(entry.name)) {
    throw std::runtime_error("Ulovligt filnavn i arkivet, det peger uden for målfolderen: \"" + entry.name + "\"");
  }
  const char typeflag = block[typeflag_offset];
  if (is_extension_entry(typeflag)) {
    logging::log_error() << "tar extract file: entry type '" << typeflag << "' of another archive program";
    throw Foreign_file("den er et arkiv fra et andet program");
  }
  if (is_link_or_device(typeflag)) {
    throw std::runtime_error("Arkivet indeholder en henvisning eller en enhed, som ikke kan genskabes: \"" +
                             entry.name + "\"");
  }

  entry.is_folder = typeflag == '5' || entry.name.ends_with('/');
  log_debug() << "extract file: get size";
  entry.size = static_cast<std::int64_t>(octal_value(field(block, size_offset, size_length)));
  log_debug() << "extract file: size is " << entry.size;
  if (entry.is_folder && entry.size != 0) {
    throw std::runtime_error("Formatfejl: uventet størrelse for folderen \"" + entry.name +
                             "\": " + std::to_string(entry.size));
  }
  return entry;
}

// Skips what follows the `size` bytes of an entry's data: the padding to a
// whole block, and the extra NUL block some archives put after data of whole
// blocks (when more than an end marker follows it).
void skip_padding(std::istream& in, std::int64_t size) {
  using logging::log_debug;
  if (size == 0) return;
  const std::int64_t padding_size = (512 - size % 512) % 512;
  INVARIANT(0 <= padding_size && padding_size < 512);
  log_debug() << "extract file: skip padding " << padding_size << " bytes";
  if (padding_size > 0) {
    char padding[block_size];
    in.read(padding, padding_size);
    refuse_failed_read(in);
    if (in.gcount() < padding_size) throw std::runtime_error("Fil for kort - ukomplet padding");
  }
  if (size % 512 != 0) return;
  const std::streamoff position = in.tellg();
  log_debug() << "tar extract file rollback position " << position;
  char look_ahead[2 * block_size];
  in.read(look_ahead, sizeof look_ahead);
  refuse_failed_read(in);
  const bool stray = static_cast<std::size_t>(in.gcount()) == sizeof look_ahead && all_nul(look_ahead, block_size);
  in.clear();
  in.seekg(position);
  const std::streamoff now = in.tellg();
  log_debug() << "rollback performed, position is now " << now;
  if (now != position) {
    logging::log_error() << "rollback failed!, expected position " << position << ", position is " << now;
    throw std::runtime_error("Intern fejl: rollback fejlede");
  }
  if (stray) {
    logging::log_info() << "Skipping incorrect padding size " << block_size;
    in.seekg(static_cast<std::streamoff>(block_size), std::ios::cur);
  } else {
    logging::log_info() << "Did not find incorrect padding";
  }
}

// The room an archive's files and folders need on one file system, weighed
// against what it has free. Every file and folder takes its data in whole
// blocks, and one block at least.
class Room_needed {
 public:
  // `refusal` begins the text given when the room is too small ("der er
  // ikke plads til den på disken").
  Room_needed(const fs::path& folder, std::string refusal)
      : room_(file_system().room_in(folder)),
        block_(std::max<std::uintmax_t>(room_.block_size, 1)),
        refusal_(std::move(refusal)) {}

  void add(std::uintmax_t size) { needed_ += std::max<std::uintmax_t>((size + block_ - 1) / block_, 1) * block_; }

  void check() const {
    logging::log_debug() << "tar::unpack needs " << needed_ << " bytes, " << room_.available << " available ("
                         << refusal_ << ")";
    if (needed_ > room_.available)
      throw std::runtime_error(refusal_ + ": udpakket fylder den " + megabytes_text(needed_, true) +
                               ", og der er kun " + megabytes_text(room_.available, false) + " ledig");
  }

 private:
  File_system::Room room_;
  std::uintmax_t block_;
  std::uintmax_t needed_ = 0;
  std::string refusal_;
};

// Reads every header of the archive from the current position, skipping the
// data, and refuses the archive before anything is written: for the first
// bad entry (the reader's texts), and when its files and folders need more
// room than the file system of `receiving_folder` (when given), or of
// `target_folder`, has free. Leaves `in` where it was.
void check_before_writing(std::istream& in, const fs::path& target_folder, const fs::path& receiving_folder) {
  const std::streamoff start = in.tellg();
  in.seekg(0, std::ios::end);
  const std::streamoff archive_end = in.tellg();
  in.seekg(start);
  // Both are measured, also on one file system: the files then move on
  // without taking more room, and both figures are the same.
  const std::string on_disk = "der er ikke plads til den på disken";
  const std::string on_the_way = "der er ikke plads til at pakke den ud i " + quoted(target_folder);
  std::vector<Room_needed> rooms;
  if (!receiving_folder.empty()) rooms.emplace_back(receiving_folder, on_disk);
  rooms.emplace_back(target_folder, receiving_folder.empty() ? on_disk : on_the_way);
  while (const std::optional<Entry> entry = read_entry(in)) {
    for (Room_needed& room : rooms) room.add(static_cast<std::uintmax_t>(entry->size));
    if (entry->is_folder) continue;
    if (entry->size > archive_end - in.tellg()) throw std::runtime_error("Fil for kort");
    in.seekg(static_cast<std::streamoff>(entry->size), std::ios::cur);
    skip_padding(in, entry->size);
  }
  in.clear();
  in.seekg(start);
  for (const Room_needed& room : rooms) room.check();
}

}  // namespace

bool header_checksum_ok(const Header_block& block) {
  const std::uint64_t stored = octal_value(field(block, chksum_offset, chksum_length));
  return static_cast<std::uint32_t>(stored) == header_checksum(block);
}

void find_archive_start(std::istream& in) {
  std::string probe(probe_size, '\0');
  in.read(probe.data(), static_cast<std::streamsize>(probe.size()));
  refuse_failed_read(in);
  const auto got = static_cast<std::size_t>(in.gcount());
  if (got == 0) return;
  probe.resize(got);
  std::streamoff start = 0;
  if (got >= magic_offset + 5) {
    const std::size_t found = probe.find("ustar", magic_offset);
    if (found != std::string::npos) start = static_cast<std::streamoff>(found - magic_offset);
  }
  in.clear();
  in.seekg(start);
}

bool extract_file(std::istream& in, const fs::path& target_folder) {
  using logging::log_debug;
  const std::optional<Entry> entry = read_entry(in);
  if (!entry) return false;
  const std::string& name = entry->name;
  const std::int64_t size = entry->size;

  if (entry->is_folder) {
    log_debug() << "extract file: creating directory";
    create_folder(target_folder, name);
    log_debug() << "extract file: done creating directory";
    return true;
  }

  log_debug() << "extract file: creating file";
  const fs::path path = target_folder / name;
  const Descriptor file = create_file(target_folder, name);
  if (!file.valid()) throw std::runtime_error("Kunne ikke oprette filen " + quoted(path));
  log_debug() << "extract file: \"" << path.string() << "\" created; now extracting";
  std::vector<char> buffer(static_cast<std::size_t>(std::min<std::int64_t>(size, copy_chunk)));
  for (std::int64_t remaining = size; remaining > 0;) {
    const auto wanted = static_cast<std::size_t>(std::min<std::int64_t>(remaining, copy_chunk));
    in.read(buffer.data(), static_cast<std::streamsize>(wanted));
    refuse_failed_read(in);
    if (static_cast<std::size_t>(in.gcount()) < wanted) throw std::runtime_error("Fil for kort");
    if (!write_all(file.get(), buffer.data(), wanted)) {
      throw std::runtime_error("Fejl ved skrivning af filen " + quoted(path));
    }
    remaining -= static_cast<std::int64_t>(wanted);
  }
  skip_padding(in, size);
  log_debug() << "extract file done";
  return true;
}

void unpack(const fs::path& target_folder, const fs::path& archive_path, const fs::path& receiving_folder) {
  logging::log_debug() << "tar::unpack archive " << archive_path;
  Regular_ifstream in(archive_path);
  in.require_open("Filen " + quoted(archive_path) + " kan ikke læses");
  try {
    find_archive_start(in);
    require_archive_start(in);
    check_before_writing(in, target_folder, receiving_folder);
    while (extract_file(in, target_folder)) {
    }
  } catch (const Foreign_file& e) {
    logging::log_error() << "tar::unpack, file \"" << archive_path.string() << "\" is no backup: " << e.what();
    throw std::runtime_error("Filen " + quoted(archive_path) + " er ikke en sikkerhedskopi fra Kolvaro: " +
                             user_error_text(e));
  } catch (const std::exception& e) {
    logging::log_error() << "tar::unpack, file \"" << archive_path.string() << "\": " << e.what();
    throw std::runtime_error("Fejl under behandling af filen " + quoted(archive_path) + ": " + user_error_text(e));
  }
  logging::log_debug() << "tar::unpack done, archive " << archive_path;
}

}  // namespace sarnik::tar
