#pragma once
#include <memory>
#include <string_view>

// The baseline of the registry benchmarks: the value that the module sets
// and reads, reached without the module. On the simulated device a store
// file of the same table, with the same settings and statements prepared
// once; on Windows a key of the registry that is kept open, and the same key
// opened for each operation.
namespace marvox::bench {

class BareRegistryValue {
public:
  // Takes the value as the module stored it under HKEY_LOCAL_MACHINE\keyPath.
  BareRegistryValue(std::u16string_view keyPath, std::u16string_view valueName);
  ~BareRegistryValue();
  BareRegistryValue(const BareRegistryValue&) = delete;
  BareRegistryValue& operator=(const BareRegistryValue&) = delete;

  // Stores text with its terminator as a string value: one change, committed.
  void Set(std::u16string_view text);
  // Reads the value into a buffer of the module's size.
  void Get();
#if !MARVOX_SIMULATED_DEVICE
  // The same, each with the key opened (for the set: created or opened) and
  // closed again around it, as the calls must do.
  void SetOpeningTheKey(std::u16string_view text);
  void GetOpeningTheKey();
#endif

private:
  struct Parts;
  std::unique_ptr<Parts> parts_;
};

}  // namespace marvox::bench
