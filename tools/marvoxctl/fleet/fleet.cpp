#include "fleet.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <optional>
#include <sstream>

#include "at_once.h"
#include "audit_on_interrupt.h"
#include "audited_ask.h"
#include "bytes.h"
#include "commands.h"
#include "terminal_table.h"
#include "terminal_text.h"

namespace marvox::client {
namespace {

constexpr std::array kStatuses = {Status::Done,         Status::Negative,   Status::Unreachable,
                                  Status::TokenRefused, Status::WrongPanel, Status::Failed};

std::string Address(const InventoryDevice& device) { return device.host + ":" + std::to_string(device.port); }

std::size_t WidestName(const std::vector<InventoryDevice>& devices, std::size_t atLeast) {
  std::size_t width = atLeast;
  for (const auto& device : devices) width = std::max(width, Columns(tools::EscapedForTerminal(device.name)));
  return width;
}

int PrintDryRun(const Plan& plan, const std::vector<InventoryDevice>& devices, const FleetRun& run, std::ostream& out) {
  const auto request = plan.request.empty() ? std::string("(no bytes)") : tools::FormatHex(plan.request);
  std::vector<std::size_t> widths = {WidestName(devices, 6), 7, plan.call.size()};
  for (const auto& device : devices) widths[1] = std::max(widths[1], Columns(tools::EscapedForTerminal(Address(device))));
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

// What a device's row prints, made as soon as it has answered: no answer
// is kept whole until the table is printed.
struct Row {
  Status status = Status::Failed;
  std::string shown;  // its line (or lines) on out
  std::string trace;  // its request and reply on err, with --trace
};

Row MakeRow(const Plan& plan, const InventoryDevice& device, const Answer& answer, const FleetRun& run,
            const std::vector<std::size_t>& widths) {
  Row row{answer.status, {}, {}};
  const auto name = tools::EscapedForTerminal(device.name);
  if (run.trace) {
    row.trace = name + ": request " + plan.call + ", " + std::to_string(plan.request.size()) +
                " bytes: " + tools::FormatHex(plan.request) + "\n";
    if (answer.status == Status::Done || answer.status == Status::Negative || !answer.reply.empty())
      row.trace += name + ": reply, " + std::to_string(answer.reply.size()) + " bytes: " +
                   tools::FormatHex(answer.reply) + "\n";
  }
  std::ostringstream shown;
  if (run.json) {
    auto json = answer.json;
    json["device"] = device.name;
    json["status"] = StatusName(answer.status);
    shown << JsonText(json) << "\n";
  } else {
    PrintRow(shown, {device.name, std::string(StatusName(answer.status)), answer.words}, widths);
  }
  row.shown = shown.str();
  return row;
}

}  // namespace

int RunFleet(const Plan& plan, const std::vector<InventoryDevice>& devices, const FleetRun& run, std::ostream& out,
             std::ostream& err) {
  if (run.dryRun) return PrintDryRun(plan, devices, run, out);
  const std::vector<std::size_t> widths = {WidestName(devices, 6), 13};
  std::vector<Row> rows(devices.size());
  std::atomic<std::size_t> unrecorded = 0;
  AuditLog* const audit = plan.changesDevice ? run.audit : nullptr;
  {
    std::optional<AuditOnInterrupt> interrupts;
    if (audit) interrupts.emplace(*audit);
    ForEachAtOnce(devices.size(), run.parallel, [&](std::size_t index) {
      const auto asked = AskAudited(audit, run.via, devices[index], plan, run.timeout);
      if (!asked.recorded) ++unrecorded;
      rows[index] = MakeRow(plan, devices[index], asked.answer, run, widths);
    });
  }

  std::array<std::size_t, kStatuses.size()> counts{};
  if (!run.json) PrintRow(out, {"DEVICE", "OUTCOME", "ANSWER"}, widths);
  for (const auto& row : rows) {
    ++counts[static_cast<std::size_t>(row.status)];
    err << row.trace;
    out << row.shown;
  }
  if (!run.json) {
    out << devices.size() << (devices.size() == 1 ? " device: " : " devices: ");
    for (std::size_t i = 0; i < kStatuses.size(); ++i) out << (i ? ", " : "") << counts[i] << " " << StatusName(kStatuses[i]);
    out << "\n";
  }
  if (unrecorded > 0)
    err << "marvoxctl: " << unrecorded << " of the calls could not be recorded in the audit log "
        << tools::EscapedForTerminal(run.audit->file().string()) << "\n";

  const auto count = [&](Status status) { return counts[static_cast<std::size_t>(status)]; };
  // Any device that answered neither done nor negative failed the conversation.
  if (unrecorded > 0 || count(Status::Done) + count(Status::Negative) < rows.size()) return kExitConnection;
  return count(Status::Negative) > 0 ? kExitNegative : kExitDone;
}

}  // namespace marvox::client
