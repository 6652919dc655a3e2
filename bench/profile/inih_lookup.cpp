#include <ini.h>
#include <strings.h>

#include <stdexcept>

#include "system_baselines.h"

namespace marvox::bench {
namespace {

struct Wanted {
  const std::string& section;
  const std::string& key;
  std::string value;
  bool found = false;
};

// The first matching entry counts, as for the module.
int TakeEntry(void* user, const char* section, const char* name, const char* value) {
  auto& wanted = *static_cast<Wanted*>(user);
  if (!wanted.found && strcasecmp(section, wanted.section.c_str()) == 0 && strcasecmp(name, wanted.key.c_str()) == 0) {
    wanted.value = value;
    wanted.found = true;
  }
  return 1;
}

}  // namespace

std::string InihLookup(const std::filesystem::path& file, const std::string& section, const std::string& key) {
  Wanted wanted{section, key};
  if (ini_parse(file.c_str(), TakeEntry, &wanted) < 0) throw std::runtime_error("libinih cannot open the file");
  return wanted.value;
}

}  // namespace marvox::bench
