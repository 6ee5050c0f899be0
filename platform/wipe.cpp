/*
 * Clears memory through libsodium, skipping the call for zero bytes.
 */
#include "platform/wipe.h"

#include <sodium.h>

namespace v5 {

void Wipe(void* bytes, std::size_t size) {
  if (size) sodium_memzero(bytes, size);
}

}  // namespace v5
