// The command table's lookup and the context's event sending. The table of every command is
// gathered in app/command_table.cpp.
#include "core/command.hpp"

#include <stdexcept>

namespace qm {

// Without a host the event is dropped silently.
void CommandContext::emit(std::string_view event, const Json& payload) const {
  if (app.host != nullptr) app.host->emit(event, payload);
}

// The length limits keep every stored name within the slots of by_length_, and the find() call
// refuses a name already taken. Both checks run before the name is moved away.
void CommandTable::add(std::string name, Shape shape, Handler handler) {
  if (name.size() < kMinNameLength || name.size() > kMaxNameLength || find(name) != nullptr) {
    throw std::logic_error("bad command registration: " + name);
  }
  commands_.push_back(Command{std::move(name), shape, std::move(handler), {}});
  index();
}

void CommandTable::add_deferred(std::string name, DeferredHandler handler) {
  if (name.size() < kMinNameLength || name.size() > kMaxNameLength || find(name) != nullptr) {
    throw std::logic_error("bad command registration: " + name);
  }
  commands_.push_back(Command{std::move(name), Shape::deferred, {}, std::move(handler)});
  index();
}

// Rebuilt in full after each addition. It holds positions, which stay right when commands_ grows
// and moves its elements; a pointer from find() does not, so it must not be kept across an add.
void CommandTable::index() {
  for (auto& group : by_length_) group.clear();
  for (std::size_t i = 0; i < commands_.size(); ++i) by_length_[commands_[i].name.size()].push_back(i);
}

// The range check also guards the array access below. "ui_log" is compared only with other names
// of six characters.
const Command* CommandTable::find(std::string_view name) const {
  if (name.size() < kMinNameLength || name.size() > kMaxNameLength) return nullptr;
  for (const std::size_t i : by_length_[name.size()]) {
    if (commands_[i].name == name) return &commands_[i];
  }
  return nullptr;
}

}  // namespace qm
