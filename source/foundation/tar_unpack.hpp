#pragma once
// The backup archive reader. Reads the format of tar_header.hpp, with or
// without the text prefix, and recreates its folders and files inside a target
// folder. Archives come from outside, so the reader trusts nothing in them:
// absolute names, ".." components, drive names, links and device entries are
// refused, and every file and folder is made through handles opened below the
// target folder without following links, so nothing is ever written outside it.
#include <filesystem>
#include <istream>

#include "foundation/tar_header.hpp"

namespace sarnik::tar {

// Extracts every entry of the archive at `archive_path` into `target_folder`
// (which must exist). Every header is read and checked before anything is
// written, so an archive with a bad entry anywhere, or whose files need more
// room than is free (File_system::room_in), writes nothing. The room is
// measured on the file system of `receiving_folder`, where the files are to
// go once unpacked (moved, or copied from another file system), when one is
// given, and on the target's. Raises std::runtime_error "Filen
// \"<archive_path>\" kan ikke læses" when the archive cannot be opened;
// "Filen \"<archive_path>\" er ikke en sikkerhedskopi fra Kolvaro: " and "den
// er tom", "den er ikke et arkiv" (no ustar header first), "den er et arkiv
// fra et andet program" (a pax or GNU extension entry) or "den indeholder et
// filnavn med kontroltegn eller ugyldige tegn" (a name that is no strict
// UTF-8 or holds a control character of ASCII: utf_convert::is_storable_name;
// invisible format characters pass, as books may hold them); every other
// failure as "Fejl under behandling af filen \"<archive_path>\": " and the
// cause (for too little room where the files go "der er ikke plads til den
// på disken: …", for too little in a target that only holds them on their
// way "der er ikke plads til at pakke den ud i \"<target_folder>\": …"). No
// byte of the file is ever quoted in a text. What was extracted before a failure while writing
// stays; the caller owns the target folder.
void unpack(const std::filesystem::path& target_folder, const std::filesystem::path& archive_path,
            const std::filesystem::path& receiving_folder = {});

// Positions `in` at the first header block: 257 bytes before the first "ustar"
// found at offset 257 or later within the first 2048 bytes, else at offset 0.
void find_archive_start(std::istream& in);

// Reads one entry at the current position and creates it under `target_folder`.
// Returns false at the end marker (which must be the last byte of the archive),
// true after an entry. Raises std::runtime_error with the reader's texts (a
// name unpack calls no backup of Kolvaro's among them).
bool extract_file(std::istream& in, const std::filesystem::path& target_folder);

// Whether the block's chksum field (octal) equals header_checksum(block).
bool header_checksum_ok(const Header_block& block);

}  // namespace sarnik::tar
