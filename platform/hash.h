// SHA-256 of bytes and of files, as lower-case hex.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace v5 {

std::string Sha256Hex(const std::vector<std::uint8_t>& data);

struct FileDigest {
  std::uint64_t size = 0;
  std::string sha256;
};
// The size and hash of a regular file's contents, read once; nothing when it cannot be read.
std::optional<FileDigest> DigestOfFile(const std::string& path);

}  // namespace v5
