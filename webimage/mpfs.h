// The check of a web file-system image file: the MPFS signature and the panel's label.
#pragma once

#include <string>

#include "platform/files.h"

namespace v5 {
struct Session;

// The four characters the check compares with "MPFS". Only a file whose extension is ".bin" in any
// letter case is read: its first four bytes, where a byte past the end repeats the byte before it
// (a zero byte when there is none). Any other extension gives an empty text. `head` holds the
// file's first bytes (at least four when it has them).
std::string MpfsSignatureText(const std::string& path, const Bytes& head);

// Opens the file (whatever its extension) and runs the check. Throws CommandError naming the file
// and the system's reason when it cannot be opened or read.
bool HasMpfsSignature(const std::string& path);

// The change handler of the web image file field: sets Label1.
void CheckMpfsFileSelection(Session& s);

}  // namespace v5
