#pragma once
#include <string>

#include "../call/call_body.h"

// What the desktop tool is talking to: processor, operating system, locale
// and the module's interface version.
namespace marvox::device {

// "WINCE <major>.<minor>" from a Windows CE version record, empty otherwise.
std::u16string OperatingSystemText(const platform::OsVersionRecord& version);

frame::CallBody CeGetProcessor;
frame::CallBody CeGetUserDefaultLCID;
frame::CallBody CeGetDLLVersion;

}  // namespace marvox::device
