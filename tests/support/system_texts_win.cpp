/*
 * Windows' texts, with the M/d/yyyy date and Windows paths.
 */
#include "support/system_texts.h"

namespace v5::test {

const char* const kShortDate45640 = "12/14/2024";
const char* const kMissingOddNameReason = "Invalid argument";

const bool kWindowsPaths = true;

}  // namespace v5::test
