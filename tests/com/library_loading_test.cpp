// The platform's library loading, as the registration uses it, against the
// servers built for the tests.
#include <gtest/gtest.h>

#include <filesystem>

#include "journal.h"
#include "marvox/host_platform/host_modules.h"
#include "test_device.h"

namespace marvox {
namespace {

namespace fs = std::filesystem;

class LibraryLoadingTest : public testing::DeviceTest {
protected:
  void SetUp() override {
    DeviceTest::SetUp();
    ForgetServerEvents();
  }

  std::u16string InstallServer(std::u16string_view name) const {
    const auto path = ScratchPath(name);
    fs::copy_file(platform::ThisProgramFolder() / platform::SharedLibraryFileName("marvox-test-server-registers"),
                  HostPath(path));
    return path;
  }

  platform::Libraries& libraries() const { return platform().libraries; }
};

TEST_F(LibraryLoadingTest, LoadsByDevicePathFindsExportsByNameAndUnloads) {
  InstallServer(u"Server.OCX");
  const auto library = libraries().Load(ScratchPath(u"SERVER.ocx"));
  ASSERT_NE(library, 0u) << "names match without regard to letter case, whatever they end in";
  EXPECT_EQ(ServerEventCount(), 1u);
  EXPECT_NE(libraries().FindExport(library, u"DllRegisterServer"), nullptr);
  EXPECT_EQ(libraries().FindExport(library, u"DllUnregisterServer"), nullptr);
  EXPECT_EQ(libraries().FindExport(library, u"DllRegisterServ\u00E9r"), nullptr);
  libraries().Unload(library);
  ASSERT_EQ(ServerEventCount(), 2u);
  EXPECT_STREQ(ServerEvent(1), "unloaded");
}

// "Cannot be loaded" is an answer of 0, whatever the reason.
TEST_F(LibraryLoadingTest, WhatCannotBeLoadedGivesNoLibrary) {
  InstallServer(u"server.dll");
  MakeDeviceFolder(ScratchPath(u"folder.dll"));
  WriteDeviceFile(ScratchPath(u"notes.dll"), "not a library");
  for (const auto& path : {ScratchPath(u"folder.dll"), ScratchPath(u"notes.dll"), ScratchPath(u"absent.dll"),
                           ScratchPath(std::u16string(300, u'n') + u".dll"), ScratchPath(u"server.dll\\inner.dll")}) {
    EXPECT_EQ(libraries().Load(path), 0u) << fs::path(path).string();
  }
  EXPECT_EQ(ServerEventCount(), 0u);
}

}  // namespace
}  // namespace marvox
