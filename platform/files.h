// Files and file names.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace v5 {

using Bytes = std::vector<std::uint8_t>;

// True when a regular file (or a link to one) of that name exists.
bool FileExists(const std::string& path);

// The whole file; throws CommandError naming the file and the system's reason.
Bytes ReadWholeFile(const std::string& path);

// Up to `count` bytes from the start of the file (fewer when it is shorter) and the file's size.
// Throws CommandError like ReadWholeFile.
Bytes ReadFileHead(const std::string& path, std::size_t count, std::uint64_t* size = nullptr);

// Writes the file through a temporary file in the same folder that is renamed into place once
// complete, so a failure leaves any earlier file of that name whole and no partial file behind.
// Throws CommandError naming the file and the system's reason.
void WriteFileAtomic(const std::string& path, const Bytes& data);

// Makes a file-size limit (ulimit -f) fail the write that passes it with EFBIG, reported like a full
// disk, instead of ending the program with SIGXFSZ halfway through a file. Called once at start.
void ReportFileSizeLimitAsWriteError();

// Last path component.
std::string ExtractFileName(const std::string& path);
// Folder part including its trailing separator (empty when there is none).
std::string ExtractFilePath(const std::string& path);
// Extension of the last path component, from its last "." on, dot included; empty when none.
std::string ExtractFileExt(const std::string& path);
// Upper-cases the ASCII letters a..z only.
std::string UpperAscii(std::string s);

}  // namespace v5
