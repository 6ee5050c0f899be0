#pragma once

namespace v5::test {

// The most memory the process has held at once so far, in kilobytes.
long PeakKilobytes();

}  // namespace v5::test
