#include "outcomes.h"

namespace marvox::bridge {

Outcome FromFailure(const client::ClientFailure& failure) {
  using client::FailureKind;
  using protocol::ErrorCode;
  switch (failure.kind) {
    case FailureKind::Unreachable:
      // On Windows a socket error is a Win32 code of its own (WSAECONNREFUSED...).
      return Win32Failure(failure.system.value() > 0 ? static_cast<std::uint32_t>(failure.system.value())
                                                     : kErrorConnectionAborted);
    case FailureKind::TimedOut: return Win32Failure(kErrorTimeout);
    // Another panel at the address is as good as a token refused: this one's token was not shown.
    case FailureKind::WrongPanel: return Win32Failure(kErrorAccessDenied);
    case FailureKind::Cancelled: return kAborted;
    case FailureKind::Refused:
      if (failure.refusal == ErrorCode::AuthenticationFailed) return Win32Failure(kErrorAccessDenied);
      if (failure.refusal == ErrorCode::UnknownCall || failure.refusal == ErrorCode::CallUnavailable)
        return Win32Failure(kErrorProcNotFound);
      return Win32Failure(kErrorConnectionAborted);
    case FailureKind::Broken: break;
  }
  return Win32Failure(kErrorConnectionAborted);
}

}  // namespace marvox::bridge
