#include <gtest/gtest.h>

#include "desktop_tool.h"
#include "export_table.h"

namespace marvox {
namespace {

class RapiDllTest : public ::testing::TestWithParam<std::string> {
protected:
  void SetUp() override {
    const auto build = testing::FindDesktopToolBuild(GetParam());
    if (!build)
      GTEST_SKIP() << "rapi.dll of " << GetParam()
                   << " has not been built (Windows only; the 32-bit one by cmake --build --preset windows-x86)";
    dll_ = build->folder / "rapi.dll";
  }
  std::filesystem::path dll_;
};

// Undecorated: a 32-bit tool finds CeRapiInvoke, not _CeRapiInvoke@32.
TEST_P(RapiDllTest, ExportsTheRemoteApiUnderItsPlainNames) {
  EXPECT_EQ(testing::ExportedNames(dll_),
            (std::set<std::string>{"CeRapiInit", "CeRapiInitEx", "CeRapiUninit", "CeRapiInvoke", "CeRapiFreeBuffer",
                                   "CeRapiGetError", "CeGetLastError"}));
}

// Placed beside a tool alone: no runtime DLLs of the compiler's.
TEST_P(RapiDllTest, NeedsOnlySystemLibraries) {
  const std::set<std::string> system = {"KERNEL32.DLL", "ADVAPI32.DLL", "MSVCRT.DLL", "WS2_32.DLL",
                                        "OLE32.DLL",    "SHELL32.DLL",  "BCRYPT.DLL", "USER32.DLL"};
  const auto imports = testing::ImportedLibraries(dll_);
  EXPECT_FALSE(imports.empty());
  for (const auto& library : imports) EXPECT_TRUE(system.contains(library)) << library;
}

INSTANTIATE_TEST_SUITE_P(Builds, RapiDllTest, ::testing::ValuesIn(testing::DesktopToolBuildNames()),
                         [](const auto& info) { return info.param; });

}  // namespace
}  // namespace marvox
