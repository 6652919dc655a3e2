#include <gtest/gtest.h>

#include <set>
#include <string>

#include "export_table.h"
#include "marvox/host/remote_module.h"
#include "marvox/remote_calls.h"

namespace marvox {
namespace {

// The eighteen remote calls of the module.
const std::set<std::string> kAllRemoteCalls = {
    "CeGetRemStatus",  "CeStopRuntime",       "CeReloadScreen",        "CePostMessage",
    "CeStartRuntime",  "CeStartTask",         "CeEndTask",             "CeCheckTasksRunning",
    "CeMyGetPrivateProfileString", "CeMyGetPrivateProfileInt", "CeMyWritePrivateProfileString",
    "CeGetRegValue",   "CeSetRegValue",       "CeSaveRegistry",        "CeGetProcessor",
    "CeGetUserDefaultLCID", "CeGetDLLVersion", "CeRegisterCOM"};

std::set<std::string> BuiltCalls() {
  std::set<std::string> names;
  for (const auto& call : kRemoteCalls) names.emplace(call.name);
  return names;
}

TEST(ExportsTest, ModuleExportsExactlyItsRemoteCalls) {
  EXPECT_EQ(testing::ExportedNames(host::DefaultModulePath()), BuiltCalls());
}

TEST(ExportsTest, ModuleExportsTheEighteenRemoteCalls) {
  EXPECT_EQ(testing::ExportedNames(host::DefaultModulePath()), kAllRemoteCalls);
}

// Deployed alone on the device: nothing but the system's own DLLs.
TEST(ExportsTest, WindowsModuleNeedsOnlySystemLibraries) {
  const auto imports = testing::ImportedLibraries(host::DefaultModulePath());
  if (imports.empty()) GTEST_SKIP() << "Windows only: a shared object's needs are the system's loader's business";
  const std::set<std::string> system = {"KERNEL32.DLL", "USER32.DLL", "ADVAPI32.DLL", "MSVCRT.DLL",
                                        "WS2_32.DLL",   "OLE32.DLL",  "SHELL32.DLL"};
  for (const auto& library : imports) EXPECT_TRUE(system.contains(library)) << library;
}

}  // namespace
}  // namespace marvox
