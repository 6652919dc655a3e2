#pragma once
#include <string>

#include "call/call_body.h"

// What the desktop tool is talking to: processor, operating system, locale
// and the module's interface version.
namespace marvox::system {

// "WINCE <major>.<minor>" from a Windows CE version record, empty otherwise.
std::u16string OperatingSystemText(const platform::OsVersionRecord& version);

call::CallBody CeGetProcessor;
call::CallBody CeGetUserDefaultLCID;
call::CallBody CeGetDLLVersion;

}  // namespace marvox::system
