#pragma once
#include <filesystem>
#include <fstream>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>

#include "device_answers.h"
#include "user_folders.h"

// The record of every call that changed a device or tried to, made by the
// fleet commands and the dashboard: one JSON object per line with the time,
// the user, the device, the call, its request fields and the outcome.
namespace marvox::client {

// audit.log in the user's data folder.
std::filesystem::path DefaultAuditLogFile(const Environment& environment);

class AuditLog {
public:
  // Opens the log for appending, with its folders; throws UsageError when
  // it cannot, so that nothing is sent unrecorded.
  AuditLog(const std::filesystem::path& file, std::string user);

  // Appends one record, whole, at once; from any thread. False when it
  // could not be written.
  bool Record(std::string_view via, const InventoryDevice& device, const Plan& plan, const Answer& answer);

  const std::filesystem::path& file() const { return file_; }

private:
  std::filesystem::path file_;
  std::string user_;
  std::mutex mutex_;
  std::ofstream out_;
};

// The time as the log writes it: UTC, ISO 8601, to the millisecond.
std::string AuditTime(std::chrono::system_clock::time_point time);

}  // namespace marvox::client
