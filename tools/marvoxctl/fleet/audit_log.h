#pragma once
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "device_answers.h"
#include "user_folders.h"

// The record of every call that changed a device or tried to, made by the
// fleet commands and the dashboard: one JSON object per line. Each call has
// two lines of one id: its intent (the time, the user, the device, the call
// and its request fields), written before anything is sent, and its outcome,
// written when it has ended. An intent without an outcome is a call that
// was cut short; one that the process saw interrupted has the outcome
// "interrupted".
namespace marvox::client {

// audit.log in the user's data folder.
std::filesystem::path DefaultAuditLogFile(const Environment& environment);

class AuditLog {
public:
  // Opens the log for appending, with its folders; throws UsageError when
  // it cannot, so that nothing is sent unrecorded.
  AuditLog(const std::filesystem::path& file, std::string user);

  // Writes the intent of sending the plan to the device, whole, and hands
  // it to the system; from any thread. Its id, or nothing when the line
  // could not be written: the call is then not to be sent.
  std::optional<std::string> Intend(std::string_view via, const InventoryDevice& device, const Plan& plan);
  // Writes the outcome of the call of that intent. False when it could not
  // be written, or after Interrupt.
  bool Conclude(const std::string& id, const Answer& answer);
  // Writes the outcome "interrupted" for every call intended and not yet
  // concluded, and nothing more after it: for a process that is ending.
  void Interrupt();

  const std::filesystem::path& file() const { return file_; }

private:
  bool Write(nlohmann::ordered_json record);

  std::filesystem::path file_;
  std::string user_, run_;
  std::mutex mutex_;
  std::ofstream out_;
  std::size_t calls_ = 0;
  // What the outcome lines of the calls under way say of the call, by id.
  std::map<std::string, nlohmann::ordered_json> underWay_;
  bool interrupted_ = false;
};

// The time as the log writes it: UTC, ISO 8601, to the millisecond.
std::string AuditTime(std::chrono::system_clock::time_point time);

}  // namespace marvox::client
