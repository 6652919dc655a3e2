#pragma once
#include <cstdint>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "marvox/desktop/local_heap.h"

namespace marvox::desktoptool {

// Keeps count of the blocks that pass between the tool and rapi.dll: every
// input block the tool hands over is released by the DLL, every output block
// is a live LocalAlloc block of the DLL's of at least its stated size, and
// none of the DLL's blocks is left when the tool has freed its outputs.
// Threads may use it at once.
class BlockLedger {
public:
  explicit BlockLedger(desktop::LocalHeapWatch& watch) : watch_(watch) {}

  // After one invoke that was handed input (or null) and gave output.
  void AfterInvoke(const std::string& step, const void* input, const void* output, std::uint32_t outputSize);
  // After the tool freed an output: itself with LocalFree, or through the DLL.
  void AfterToolFree(const void* output);
  void AfterDllFree();
  // The counts in words, and what broke the rules.
  std::string Summary();
  std::vector<std::string> breaches();

private:
  std::vector<desktop::HeapEvent> Account();

  desktop::LocalHeapWatch& watch_;
  std::mutex lock_;
  std::set<const void*> live_;  // the DLL's blocks not yet released
  std::size_t inputsReleased_ = 0;
  std::size_t outputsChecked_ = 0;
  std::vector<std::string> breaches_;
};

}  // namespace marvox::desktoptool
