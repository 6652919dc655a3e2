#include "audit_log.h"

#include <chrono>
#include <cstdio>

#include "marvox/host/service_token.h"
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
  // The ids of one run share its first part, which no other run has.
  const auto fresh = host::FreshToken();
  if (!fresh) throw UsageError("the system gave no random numbers for the audit log's ids: nothing was sent");
  run_ = fresh->substr(0, 16);
}

std::optional<std::string> AuditLog::Intend(std::string_view via, const InventoryDevice& device, const Plan& plan) {
  const nlohmann::ordered_json call = {
      {"user", user_},
      {"via", via},
      {"device", device.name},
      {"address", device.host + ":" + std::to_string(device.port)},
      {"call", plan.call},
  };
  const std::lock_guard lock(mutex_);
  if (interrupted_) return std::nullopt;
  const auto id = run_ + "-" + std::to_string(++calls_);
  auto record = nlohmann::ordered_json{{"time", AuditTime(std::chrono::system_clock::now())}, {"phase", "intent"},
                                       {"id", id}};
  record.update(call);
  record["fields"] = plan.fields;
  if (!Write(std::move(record))) return std::nullopt;
  underWay_[id] = call;
  return id;
}

bool AuditLog::Conclude(const std::string& id, const Answer& answer) {
  const std::lock_guard lock(mutex_);
  const auto call = underWay_.find(id);
  if (interrupted_ || call == underWay_.end()) return false;
  auto record = nlohmann::ordered_json{{"time", AuditTime(std::chrono::system_clock::now())}, {"phase", "outcome"},
                                       {"id", id}};
  record.update(call->second);
  record["outcome"] = StatusName(answer.status);
  record["message"] = answer.json.value("message", answer.words);
  underWay_.erase(call);
  return Write(std::move(record));
}

void AuditLog::Interrupt() {
  const std::lock_guard lock(mutex_);
  interrupted_ = true;
  for (const auto& [id, call] : underWay_) {
    auto record = nlohmann::ordered_json{{"time", AuditTime(std::chrono::system_clock::now())}, {"phase", "outcome"},
                                         {"id", id}};
    record.update(call);
    record["outcome"] = "interrupted";
    record["message"] = "the process was interrupted while the call was under way: it may have reached the device";
    Write(std::move(record));
  }
  underWay_.clear();
}

// With the lock held. The line is handed to the system at once (not forced
// to the disk): what a process killed next wrote stays written.
bool AuditLog::Write(nlohmann::ordered_json record) {
  const auto line = record.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace) + "\n";
  out_.write(line.data(), static_cast<std::streamsize>(line.size()));
  out_.flush();
  if (out_) return true;
  // Opened again, so that no part of the line that failed comes out with the next.
  out_.close();
  out_.clear();
  out_.open(file_, std::ios::binary | std::ios::app);
  return false;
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
