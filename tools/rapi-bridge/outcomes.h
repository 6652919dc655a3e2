#pragma once
#include <cstdint>

#include "service_client.h"

// What the bridge's entry points answer: the platform's remote API results
// (HRESULTs) and the Win32 codes that CeGetLastError reports with them.
namespace marvox::bridge {

inline constexpr std::int32_t kOk = 0;
inline constexpr std::int32_t kNotImplemented = static_cast<std::int32_t>(0x80004001);
inline constexpr std::int32_t kAbort = static_cast<std::int32_t>(0x80004004);
inline constexpr std::int32_t kFail = static_cast<std::int32_t>(0x80004005);
inline constexpr std::int32_t kUnexpected = static_cast<std::int32_t>(0x8000FFFF);

inline constexpr std::uint32_t kErrorFileNotFound = 2;
inline constexpr std::uint32_t kErrorAccessDenied = 5;
inline constexpr std::uint32_t kErrorNotEnoughMemory = 8;
inline constexpr std::uint32_t kErrorNotReady = 21;
inline constexpr std::uint32_t kErrorNotSupported = 50;
inline constexpr std::uint32_t kErrorInvalidParameter = 87;
inline constexpr std::uint32_t kErrorProcNotFound = 127;
inline constexpr std::uint32_t kErrorCancelled = 1223;
inline constexpr std::uint32_t kErrorConnectionAborted = 1236;
inline constexpr std::uint32_t kErrorTimeout = 1460;
inline constexpr std::uint32_t kErrorBadConfiguration = 1610;

// The HRESULT that stands for a Win32 code (facility 7), S_OK for 0.
constexpr std::int32_t HResultFromWin32(std::uint32_t code) {
  return code == 0 ? kOk : static_cast<std::int32_t>((code & 0xFFFF) | 0x80070000u);
}

struct Outcome {
  std::int32_t result = kOk;
  std::uint32_t lastError = 0;
  bool succeeded() const { return result >= 0; }
};

inline constexpr Outcome kDone{};
// A failure that a Win32 code tells in full.
constexpr Outcome Win32Failure(std::uint32_t code) { return {HResultFromWin32(code), code}; }

inline constexpr Outcome kNotInitialised{kUnexpected, kErrorNotReady};
inline constexpr Outcome kStreamModeAsked{kNotImplemented, kErrorNotSupported};
inline constexpr Outcome kAborted{kAbort, kErrorCancelled};
// Uninit without an init to undo.
inline constexpr Outcome kNothingToUndo{kFail, kErrorNotReady};

// What a failed conversation with the device service answers: its socket
// error when no connection could be made, ERROR_TIMEOUT when the service did
// not answer in time, E_ACCESSDENIED when it refused the token,
// ERROR_PROC_NOT_FOUND when it refused the function, and
// ERROR_CONNECTION_ABORTED for everything else.
Outcome FromFailure(const client::ClientFailure& failure);

}  // namespace marvox::bridge
