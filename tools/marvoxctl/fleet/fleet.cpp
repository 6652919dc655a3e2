#include "fleet.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <sstream>

#include "at_once.h"
#include "bytes.h"
#include "commands.h"

namespace marvox::client {
namespace {

constexpr std::array kStatuses = {Status::Done, Status::Negative, Status::Unreachable, Status::TokenRefused,
                                  Status::Failed};

std::string Address(const InventoryDevice& device) { return device.host + ":" + std::to_string(device.port); }

std::size_t WidestName(const std::vector<InventoryDevice>& devices, std::size_t atLeast) {
  std::size_t width = atLeast;
  for (const auto& device : devices) width = std::max(width, device.name.size());
  return width;
}

// Columns of a table: each cell but the last padded to its column's width;
// the last cell's further lines start under it.
void PrintRow(std::ostream& out, const std::vector<std::string>& cells, const std::vector<std::size_t>& widths) {
  std::size_t indent = 0;
  for (std::size_t i = 0; i + 1 < cells.size(); ++i) {
    out << cells[i] << std::string(widths[i] - std::min(widths[i], cells[i].size()) + 2, ' ');
    indent += widths[i] + 2;
  }
  std::istringstream last(cells.back());
  std::string line;
  bool first = true;
  while (std::getline(last, line)) {
    out << (first ? "" : std::string(indent, ' ')) << line << "\n";
    first = false;
  }
  if (first) out << "\n";
}

int PrintDryRun(const Plan& plan, const std::vector<InventoryDevice>& devices, const FleetRun& run, std::ostream& out) {
  const auto request = plan.request.empty() ? std::string("(no bytes)") : tools::FormatHex(plan.request);
  std::vector<std::size_t> widths = {WidestName(devices, 6), 7, plan.call.size()};
  for (const auto& device : devices) widths[1] = std::max(widths[1], Address(device).size());
  if (!run.json) PrintRow(out, {"DEVICE", "ADDRESS", "CALL", "REQUEST"}, widths);
  for (const auto& device : devices) {
    if (run.json) {
      out << JsonText({{"device", device.name}, {"address", Address(device)}, {"call", plan.call},
                   {"request", tools::FormatHex(plan.request)}, {"sent", false}})
          << "\n";
    } else {
      PrintRow(out, {device.name, Address(device), plan.call, request}, widths);
    }
  }
  return kExitDone;
}

}  // namespace

int RunFleet(const Plan& plan, const std::vector<InventoryDevice>& devices, const FleetRun& run, std::ostream& out,
             std::ostream& err) {
  if (run.dryRun) return PrintDryRun(plan, devices, run, out);
  std::vector<Answer> answers(devices.size());
  std::atomic<std::size_t> unrecorded = 0;
  const Plan* const plans[] = {&plan};
  ForEachAtOnce(devices.size(), run.parallel, [&](std::size_t index) {
    answers[index] = std::move(AskDevice(devices[index], plans, run.timeout).front());
    if (plan.changesDevice && run.audit && !run.audit->Record("fleet", devices[index], plan, answers[index]))
      ++unrecorded;
  });

  std::array<std::size_t, kStatuses.size()> counts{};
  const std::vector<std::size_t> widths = {WidestName(devices, 6), 13};
  if (!run.json) PrintRow(out, {"DEVICE", "OUTCOME", "ANSWER"}, widths);
  for (std::size_t i = 0; i < devices.size(); ++i) {
    const auto& answer = answers[i];
    ++counts[static_cast<std::size_t>(answer.status)];
    if (run.trace) {
      err << devices[i].name << ": request " << plan.call << ", " << plan.request.size()
          << " bytes: " << tools::FormatHex(plan.request) << "\n";
      if (answer.status == Status::Done || answer.status == Status::Negative || !answer.reply.empty())
        err << devices[i].name << ": reply, " << answer.reply.size() << " bytes: " << tools::FormatHex(answer.reply)
            << "\n";
    }
    if (run.json) {
      auto json = answer.json;
      json["device"] = devices[i].name;
      json["status"] = StatusName(answer.status);
      out << JsonText(json) << "\n";
    } else {
      PrintRow(out, {devices[i].name, std::string(StatusName(answer.status)), answer.words}, widths);
    }
  }
  if (!run.json) {
    out << devices.size() << (devices.size() == 1 ? " device: " : " devices: ");
    for (std::size_t i = 0; i < kStatuses.size(); ++i) out << (i ? ", " : "") << counts[i] << " " << StatusName(kStatuses[i]);
    out << "\n";
  }
  if (unrecorded > 0)
    err << "marvoxctl: " << unrecorded << " of the calls could not be recorded in the audit log "
        << run.audit->file().string() << "\n";

  const auto count = [&](Status status) { return counts[static_cast<std::size_t>(status)]; };
  if (count(Status::Unreachable) + count(Status::TokenRefused) + count(Status::Failed) > 0) return kExitConnection;
  return count(Status::Negative) > 0 ? kExitNegative : kExitDone;
}

}  // namespace marvox::client
