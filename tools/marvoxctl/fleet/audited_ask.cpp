#include "audited_ask.h"

namespace marvox::client {

AuditedAnswer AskAudited(AuditLog* audit, std::string_view via, const InventoryDevice& device, const Plan& plan,
                         std::chrono::milliseconds timeout, const host::TokenFile* token) {
  const Plan* const plans[] = {&plan};
  if (!audit || !plan.changesDevice) return {std::move(AskDevice(device, plans, timeout, token).front())};
  const auto id = audit->Intend(via, device, plan);
  if (!id) {
    const auto message = plan.call + ": not sent: the audit log " + audit->file().string() + " could not record it";
    return {Failure(Status::Failed, message), false};
  }
  AuditedAnswer asked{std::move(AskDevice(device, plans, timeout, token).front())};
  asked.recorded = audit->Conclude(*id, asked.answer);
  return asked;
}

}  // namespace marvox::client
