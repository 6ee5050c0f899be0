// Listing a folder.
#pragma once

#include <string>
#include <vector>

namespace v5 {

// Names of the regular files (or links to one) directly in `folder`, sorted by their bytes, so that
// the order is the same on every machine. Empty when the folder cannot be listed.
std::vector<std::string> ListFileNames(const std::string& folder);

}  // namespace v5
