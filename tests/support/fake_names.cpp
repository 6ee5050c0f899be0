/*
 * Installs, while the object lives, a name lookup that answers from a locked map and records each
 * host asked, known or not.
 */
#include "support/fake_names.h"

namespace v5::test {

FakeNames::FakeNames(std::map<std::string, std::uint32_t> names)
    : state_(std::make_shared<State>()),
      scope_([state = state_](const std::string& host, std::string& reason) -> std::optional<std::uint32_t> {
        std::lock_guard<std::mutex> lock(state->mutex);
        state->asked.push_back(host);
        const auto it = state->names.find(host);
        if (it == state->names.end()) {
          reason = kUnknown;
          return std::nullopt;
        }
        return NetworkOrder(it->second);
      }) {
  // emplace keeps a caller's own "localhost"; the map is moved in under the lock because the
  // lookup in scope_ is already installed.
  names.emplace("localhost", 0x7F000001);
  std::lock_guard<std::mutex> lock(state_->mutex);
  state_->names = std::move(names);
}

std::vector<std::string> FakeNames::Asked() const {
  std::lock_guard<std::mutex> lock(state_->mutex);
  return state_->asked;
}

}  // namespace v5::test
