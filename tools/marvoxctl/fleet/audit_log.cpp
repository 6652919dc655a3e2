#include "audit_log.h"

#include <chrono>
#include <cstdio>

#include "marvox/host_platform/owner_only_files.h"

namespace marvox::client {

std::filesystem::path DefaultAuditLogFile(const Environment& environment) {
  return DataFolder(environment) / "audit.log";
}

AuditLog::AuditLog(const std::filesystem::path& file, std::string user) : file_(file), user_(std::move(user)) {
  // The log holds the values written: only its user reads it.
  if (file.has_parent_path()) platform::MakeOwnerOnlyFolders(file.parent_path());
  platform::CreateOwnerOnlyFile(file);
  out_.open(file, std::ios::binary | std::ios::app);
  if (!out_) throw UsageError("cannot open the audit log " + file.string() + " to record the calls: nothing was sent");
}

bool AuditLog::Record(std::string_view via, const InventoryDevice& device, const Plan& plan, const Answer& answer) {
  nlohmann::ordered_json record = {
      {"time", AuditTime(std::chrono::system_clock::now())},
      {"user", user_},
      {"via", via},
      {"device", device.name},
      {"address", device.host + ":" + std::to_string(device.port)},
      {"call", plan.call},
      {"fields", plan.fields},
      {"outcome", StatusName(answer.status)},
      {"message", answer.words},
  };
  const auto line = record.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace) + "\n";
  const std::lock_guard lock(mutex_);
  out_.write(line.data(), static_cast<std::streamsize>(line.size()));
  out_.flush();
  return static_cast<bool>(out_);
}

std::string AuditTime(std::chrono::system_clock::time_point time) {
  using namespace std::chrono;
  const auto day = floor<days>(time);
  const year_month_day date{day};
  const hh_mm_ss clock{floor<milliseconds>(time - day)};
  char text[40];
  std::snprintf(text, sizeof text, "%04d-%02u-%02uT%02ld:%02ld:%02ld.%03ldZ", static_cast<int>(date.year()),
                static_cast<unsigned>(date.month()), static_cast<unsigned>(date.day()),
                static_cast<long>(clock.hours().count()), static_cast<long>(clock.minutes().count()),
                static_cast<long>(clock.seconds().count()), static_cast<long>(clock.subseconds().count()));
  return text;
}

}  // namespace marvox::client
