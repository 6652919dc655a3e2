#include "single_device.h"

#include <optional>

#include "bytes.h"
#include "commands.h"
#include "fleet/audit_on_interrupt.h"
#include "fleet/audited_ask.h"
#include "terminal_text.h"

namespace marvox::client {

int RunSingleDevice(const Plan& plan, const SingleDeviceRun& run, std::ostream& out, std::ostream& err) {
  AuditLog* const audit = plan.changesDevice ? run.audit : nullptr;
  std::optional<AuditOnInterrupt> interrupts;
  if (audit) interrupts.emplace(*audit);
  if (run.trace)
    err << "request " << plan.call << ", " << plan.request.size() << " bytes: " << tools::FormatHex(plan.request) << "\n";
  const auto asked = AskAudited(audit, run.via, run.device, plan, run.timeout, &run.token);
  interrupts.reset();

  const auto& answer = asked.answer;
  const bool answered = answer.status == Status::Done || answer.status == Status::Negative;
  if (run.trace && (answered || !answer.reply.empty()))
    err << "reply, " << answer.reply.size() << " bytes: " << tools::FormatHex(answer.reply) << "\n";
  auto json = answer.json;
  if (!answered) json["status"] = StatusName(answer.status);
  if (run.json) out << JsonText(json) << "\n";
  if (!answered) {
    err << "marvoxctl: " << answer.words << "\n";
    return kExitConnection;
  }
  if (!run.json) out << answer.words << "\n";
  if (!asked.recorded) {
    err << "marvoxctl: the call could not be recorded in the audit log "
        << tools::EscapedForTerminal(audit->file().string()) << "\n";
    return kExitConnection;
  }
  return answer.status == Status::Done ? kExitDone : kExitNegative;
}

}  // namespace marvox::client
