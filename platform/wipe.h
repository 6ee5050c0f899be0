// Secrets do not outlive their use: the bytes that held them are cleared in a way the compiler
// cannot leave out.
#pragma once

#include <cstddef>
#include <optional>

namespace v5 {

void Wipe(void* bytes, std::size_t size);
// A string, vector or array: every element it holds.
template <typename Buffer>
void Wipe(Buffer& b) {
  Wipe(b.data(), b.size() * sizeof(*b.data()));
}

template <typename T, std::size_t N>
void Wipe(T (&a)[N]) {
  Wipe(a, sizeof a);
}

template <typename T>
void Wipe(std::optional<T>& o) {
  if (o) Wipe(*o);
}

// Wipes a buffer however the scope that uses it ends.
template <typename Buffer>
class WipeOnExit {
 public:
  explicit WipeOnExit(Buffer& b) : b_(b) {}
  ~WipeOnExit() { Wipe(b_); }
  WipeOnExit(const WipeOnExit&) = delete;
  WipeOnExit& operator=(const WipeOnExit&) = delete;

 private:
  Buffer& b_;
};

}  // namespace v5
