#pragma once
#include <string>

#include "call/call_body.h"

// What the desktop tool is talking to: processor, operating system, locale
// and the module's interface version.
namespace marvox::system {

// "WINCE <major>.<minor>" from a Windows CE version record, empty otherwise.
std::u16string OperatingSystemText(const platform::OsVersionRecord& version);

// None of the three takes a request or can fail.

// Gives 06, then four zero-terminated 8-bit texts: "ARMV4I", "47",
// "UNICODE" (constants) and OperatingSystemText of the device's version,
// empty also when the version query fails.
call::CallBody CeGetProcessor;

// Gives 06, the user's default locale identifier in decimal ASCII digits
// and a zero byte; 1033 when the loaded core library has no
// GetUserDefaultLCID.
call::CallBody CeGetUserDefaultLCID;

// Gives the module's interface version, the 32-bit little-endian 10
// (0A 00 00 00), with no status byte.
call::CallBody CeGetDLLVersion;

}  // namespace marvox::system
