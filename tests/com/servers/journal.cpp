#include "journal.h"

#include <mutex>
#include <string>
#include <vector>

namespace {

std::mutex lock;

// Never destroyed: a server left loaded by a faulty call notes its unloading
// at process exit, after the journal's own statics would be gone.
std::vector<std::string>& Events() {
  static auto* events = new std::vector<std::string>;
  return *events;
}

}  // namespace

void NoteServerEvent(const char* event) {
  std::lock_guard guard(lock);
  Events().emplace_back(event);
}

std::size_t ServerEventCount() {
  std::lock_guard guard(lock);
  return Events().size();
}

const char* ServerEvent(std::size_t index) {
  std::lock_guard guard(lock);
  return index < Events().size() ? Events()[index].c_str() : nullptr;
}

void ForgetServerEvents() {
  std::lock_guard guard(lock);
  Events().clear();
}
