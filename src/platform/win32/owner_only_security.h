#pragma once
#include <windows.h>

#include <cstdint>
#include <vector>

// What the programs make on Windows carries an access list of its own: the
// account the process runs as, with all access, and nothing inherited from
// the folder above.
namespace marvox::win32 {

// The SID of the account the process runs as, in a buffer of its own; empty
// when the system does not tell.
std::vector<std::uint8_t> CurrentUser();

class OwnerOnlySecurity {
public:
  // A folder's entry is inherited by what is made in it.
  enum class Made { File, Folder };
  explicit OwnerOnlySecurity(Made made);
  OwnerOnlySecurity(const OwnerOnlySecurity&) = delete;
  OwnerOnlySecurity& operator=(const OwnerOnlySecurity&) = delete;

  // For CreateFileW and CreateDirectoryW; null when the list cannot be made.
  SECURITY_ATTRIBUTES* Attributes() { return ready_ ? &attributes_ : nullptr; }

private:
  std::vector<std::uint8_t> user_;
  std::vector<std::uint8_t> acl_;
  SECURITY_DESCRIPTOR descriptor_{};
  SECURITY_ATTRIBUTES attributes_{};
  bool ready_ = false;
};

}  // namespace marvox::win32
