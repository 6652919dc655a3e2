#pragma once
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "marvox/host/remote_module.h"

namespace marvox::testing {

using Bytes = std::vector<std::uint8_t>;

// The module as built, called through its exported entry points the way the
// device service calls it; every call is checked against the ownership
// contract (where the platform can tell) and the result must be 0.
class ModuleCalls {
public:
  ModuleCalls();
  Bytes Call(std::string_view name, const Bytes& request = {}) const;
  // Whether the module exports a call of that name.
  bool Exports(std::string_view name) const;

private:
  std::unique_ptr<host::RemoteModule> module_;
};

// The module shared by all tests of a program.
const ModuleCalls& Module();

// Request builders: UTF-16LE bytes of a text (UTF-8 in the source), and of
// fields joined with TABs.
Bytes Utf16(std::u16string_view text);
// The same bytes as a string, as file contents are compared.
std::string Utf16Text(std::u16string_view text);
Bytes Fields(std::initializer_list<std::u16string_view> fields);
Bytes Concat(Bytes first, const Bytes& second);

}  // namespace marvox::testing
