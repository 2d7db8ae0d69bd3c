#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace valmorka {

// The whole content of a file; nothing when it does not exist or cannot be read.
std::optional<std::string> readWholeFile(const std::filesystem::path& path);

// Replaces the file with `bytes` so that a crash or power cut leaves either the old or the new file:
// a temporary file in the same directory is written, flushed to disk and renamed over the old one,
// then the directory entry is flushed. Throws WriteError when any step fails; the old file stays.
void replaceFileAtomically(const std::filesystem::path& path, std::string_view bytes);

// Appends `bytes` with one write; false when the file cannot be opened or written.
bool appendToFile(const std::filesystem::path& path, std::string_view bytes);

} // namespace valmorka
