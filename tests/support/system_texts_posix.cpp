/*
 * Linux's texts under the tests' C.UTF-8 locale, with POSIX paths.
 */
#include "support/system_texts.h"

namespace v5::test {

const char* const kShortDate45640 = "2024-12-14";
const char* const kMissingOddNameReason = "No such file or directory";

const bool kWindowsPaths = false;

}  // namespace v5::test
