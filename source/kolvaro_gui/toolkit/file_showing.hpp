#pragma once
// Showing a file with the desktop's program for its type, and telling the
// user where the file lies when no program could show it.
#include <filesystem>
#include <string>

namespace sarnik {

// Asks the desktop to open the file (os_open_file). When it cannot be shown
// (no program for its type, the opener failed), `text_when_not_shown` is
// shown in an information message titled "Kolvaro" that waits for the user:
// at once when the failure is known at once, otherwise on the calling
// (user-interface) thread, handed over from the desktop's thread through
// Fl::awake. Raises nothing.
void show_file_or_tell(const std::filesystem::path& path, std::string text_when_not_shown);

}  // namespace sarnik
