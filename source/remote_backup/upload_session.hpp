#pragma once
// The line protocol of an upload session with the backup server, inside one
// TLS_client. Client lines end with a line feed and separate fields by a TAB;
// server lines are read with TLS_client::read_line.
//
//   HELLO2 <nonce> <client digest> <file name>  -> the server digest
//   META <size of m>, then its bytes            -> "OK", "OK"
//   LINEAGE <size of l>, then its bytes         -> "OK", "OK"
//   FILE <size of f>, then its bytes            -> "OK", "OK"
//   BYE                                         -> "OK"
//
// The digests prove both ends know the shared handshake constant without
// sending it: the client's is over the constant and the server certificate's
// serial, the server's over the client's fresh nonce and the constant.
// Neither the constant nor a digest is ever logged or put into an error text.
// Uploader::transfer (uploader.hpp) runs one session.
#include <cstddef>
#include <filesystem>
#include <memory>
#include <string>

#include "remote_backup/tls_client.hpp"

namespace sarnik {

// File bytes go out in blocks of this size, each under its own network wait.
inline constexpr std::size_t upload_block_size = 262144;

// MD5 (lower-case hexadecimal) of the constant followed by the serial text.
std::string client_digest(const std::string& handshake_constant, const std::string& serial);
// MD5 (lower-case hexadecimal) of the nonce followed by the constant.
std::string server_digest(const std::string& nonce, const std::string& handshake_constant);

// A session with the server at `host` and `port`, or none (logged at warning
// severity) when either is empty. Throws what TLS_client's constructor
// throws, the poll's exception included.
std::unique_ptr<TLS_client> establish_session(const std::string& host, const std::string& port,
                                              TLS_client::Poll poll, const Tls_settings& settings = {});

// Sends `text` and a line feed in one transmit. Throws what transmit throws.
void send_line(TLS_client& client, const std::string& text);

// Sends every byte of the file, upload_block_size at a time through one
// reused buffer. Throws std::runtime_error "Kunne ikke åbne filen \"<path>\""
// when it cannot be opened, and "Fejl under overførsel af \"<path>\": " and
// the cause for everything later ("error reading file", "timeout",
// "session read failure", "job stopped", ...).
void send_file(TLS_client& client, const std::filesystem::path& path);

// Reads one line and requires "OK". Throws std::runtime_error
// "unexpected server response; expected \"OK\", received \"<line>\"" or what
// read_line throws.
void expect_ok(TLS_client& client);

}  // namespace sarnik
