// The configuration image: models, address map and the selection check of the file field.
#pragma once

#include <cstddef>
#include <string>

namespace v5 {
struct Session;

// Selection check of the configuration file field (label text, colour, option visibility).
void CheckConfigFileSelection(Session& s);
}  // namespace v5
