#include "outcomes.h"

namespace marvox::bridge {

Outcome FromFailure(const client::ClientFailure& failure) {
  using client::FailureKind;
  using protocol::ErrorCode;
  switch (failure.kind) {
    case FailureKind::unreachable:
      // On Windows a socket error is a Win32 code of its own (WSAECONNREFUSED...).
      return Win32Failure(failure.system.value() > 0 ? static_cast<std::uint32_t>(failure.system.value())
                                                     : kErrorConnectionAborted);
    case FailureKind::timedOut: return Win32Failure(kErrorTimeout);
    case FailureKind::cancelled: return kAborted;
    case FailureKind::refused:
      if (failure.refusal == ErrorCode::authenticationFailed) return Win32Failure(kErrorAccessDenied);
      if (failure.refusal == ErrorCode::unknownCall || failure.refusal == ErrorCode::callUnavailable)
        return Win32Failure(kErrorProcNotFound);
      return Win32Failure(kErrorConnectionAborted);
    case FailureKind::broken: break;
  }
  return Win32Failure(kErrorConnectionAborted);
}

}  // namespace marvox::bridge
