#include "block_ledger.h"

#include <algorithm>

namespace marvox::desktoptool {

std::vector<desktop::HeapEvent> BlockLedger::Account() {
  auto events = watch_.TakeEvents();
  for (const auto& event : events) {
    if (event.kind == desktop::HeapEvent::Kind::Allocated) live_.insert(event.block);
    else live_.erase(event.block);
  }
  return events;
}

void BlockLedger::AfterInvoke(const std::string& step, const void* input, const void* output,
                              std::uint32_t outputSize) {
  std::lock_guard guard(lock_);
  const auto events = Account();
  if (input) {
    const bool released = std::any_of(events.begin(), events.end(), [&](const auto& event) {
      return event.kind == desktop::HeapEvent::Kind::Released && event.block == input;
    });
    if (released) ++inputsReleased_;
    else breaches_.push_back(step + ": the input block was not released");
  }
  if (!output) {
    if (outputSize != 0) breaches_.push_back(step + ": no output block, but an output size of " + std::to_string(outputSize));
    return;
  }
  if (!live_.contains(output)) {
    breaches_.push_back(step + ": the output block is no live LocalAlloc block of the DLL's");
  } else if (desktop::LocalBlockSize(output) < outputSize) {
    breaches_.push_back(step + ": the output block holds " + std::to_string(desktop::LocalBlockSize(output)) +
                        " bytes, but the output size says " + std::to_string(outputSize));
  } else {
    ++outputsChecked_;
  }
}

void BlockLedger::AfterToolFree(const void* output) {
  std::lock_guard guard(lock_);
  Account();
  live_.erase(output);
}

void BlockLedger::AfterDllFree() {
  std::lock_guard guard(lock_);
  Account();
}

std::vector<std::string> BlockLedger::breaches() {
  std::lock_guard guard(lock_);
  return breaches_;
}

std::string BlockLedger::Summary() {
  std::lock_guard guard(lock_);
  Account();
  if (!live_.empty()) breaches_.push_back(std::to_string(live_.size()) + " blocks of the DLL's were never released");
  return "blocks: " + std::to_string(inputsReleased_) + " input blocks released, " + std::to_string(outputsChecked_) +
         " output blocks live LocalAlloc blocks of their size, " + std::to_string(live_.size()) + " left";
}

}  // namespace marvox::desktoptool
