#include <filesystem>
#include <fstream>

#include "registry/registry_calls.h"
#include "registry_fixture.h"

namespace marvox::registry {
namespace {

namespace fs = std::filesystem;
using testing::Concat;
using testing::Utf16;

const Bytes kSaved = {6, '1'};
const Bytes kNotSaved = {6, '0'};

// Counts what the call asks of the core library, and can stand in for the
// copy function with one that gives a chosen result.
class WatchedLibraries final : public testing::ForwardingLibraries {
public:
  using ForwardingLibraries::ForwardingLibraries;
  platform::ModuleHandle Load(std::u16string_view path) override {
    loaded.emplace_back(path);
    return module = ForwardingLibraries::Load(path);
  }
  platform::ExportedFunction FindExport(platform::ModuleHandle from, std::u16string_view name) override {
    looked.emplace_back(name);
    if (!copyResult) return ForwardingLibraries::FindExport(from, name);
    standInResult = *copyResult;
    return reinterpret_cast<platform::ExportedFunction>(&StandIn);
  }
  void Unload(platform::ModuleHandle from) override {
    unloaded.push_back(from);
    ForwardingLibraries::Unload(from);
  }

  std::vector<std::u16string> loaded, looked;
  std::vector<platform::ModuleHandle> unloaded;
  platform::ModuleHandle module = 0;
  std::optional<std::int32_t> copyResult;  // nothing: the real function
  static inline std::int32_t standInResult = 0;
  static inline std::u16string standInPath;

private:
  static std::int32_t StandIn(const char16_t* path) {
    standInPath = path;
    return standInResult;
  }
};

class RegistrySaveTest : public RegistryTest {
protected:
  // CeSaveRegistry with the libraries watched.
  Bytes SaveWatched(WatchedLibraries& libraries, const Bytes& request) const {
    auto watched = testing::With(platform(), libraries);
    return testing::CallBody(watched, CeSaveRegistry, request);
  }
};

// With no platform type to be had (the simulated device has none set, the
// desktop cannot give one) the type is "CEPC platform", which saves, but an
// empty path saves nothing and loads nothing.
TEST_F(RegistrySaveTest, EmptyRequestLoadsNothing) {
  WatchedLibraries libraries(platform().libraries);
  EXPECT_EQ(SaveWatched(libraries, {}), kNotSaved);
  EXPECT_EQ(SaveWatched(libraries, {0, 0, 'x', 0}), kNotSaved);  // the path ends at the first zero unit
  EXPECT_TRUE(libraries.loaded.empty());
  EXPECT_EQ(Module().Call("CeSaveRegistry"), kNotSaved);
}

TEST_F(RegistrySaveTest, AsksForThePlatformTypeIn256Units) {
  struct WatchedSystem final : testing::ForwardingSystemInfo {
    using ForwardingSystemInfo::ForwardingSystemInfo;
    bool QuerySystemParameterText(std::uint32_t parameter, char16_t* buffer, std::uint32_t units) override {
      asked.emplace_back(parameter, units);
      return ForwardingSystemInfo::QuerySystemParameterText(parameter, buffer, units);
    }
    std::vector<std::pair<std::uint32_t, std::uint32_t>> asked;
  } system(platform().system);
  auto watched = testing::With(platform(), system);
  testing::CallBody(watched, CeSaveRegistry, {});
  EXPECT_EQ(system.asked, (std::vector<std::pair<std::uint32_t, std::uint32_t>>{{257, 256}}));
}

TEST_F(RegistrySaveTest, DesktopHasNoRegistryCopy) {
  if (testing::OnSimulatedDevice()) GTEST_SKIP() << "Windows only: a desktop has no device core library";
  WatchedLibraries libraries(platform().libraries);
  EXPECT_EQ(SaveWatched(libraries, Utf16(ScratchPath(u"registry.copy"))), kNotSaved);
  EXPECT_EQ(libraries.loaded, std::vector<std::u16string>{u"\\windows\\coredll.dll"});
  EXPECT_FALSE(fs::exists(HostPath(ScratchPath(u"registry.copy"))));
}

// ---- The simulated device's platform type and core library

struct PlatformTypeCase {
  const char* name;
  std::optional<std::string> platformType;  // nothing: the query fails
  bool withPath;
  Bytes reply;
  bool copied;
};

class PlatformTypeTest : public RegistrySaveTest, public ::testing::WithParamInterface<PlatformTypeCase> {};

TEST_P(PlatformTypeTest, DecidesWhetherToSave) {
  MARVOX_CONFIGURE({.platformType = GetParam().platformType});
  WatchedLibraries libraries(platform().libraries);
  const auto target = ScratchPath(u"registry.copy");
  EXPECT_EQ(SaveWatched(libraries, GetParam().withPath ? Concat(Utf16(target), {0, 0}) : Bytes{}), GetParam().reply);
  EXPECT_EQ(fs::exists(HostPath(target)), GetParam().copied);
  EXPECT_EQ(libraries.loaded.size(), GetParam().copied ? 1u : 0u);
}

INSTANTIATE_TEST_SUITE_P(Types, PlatformTypeTest,
                         ::testing::ValuesIn(std::vector<PlatformTypeCase>{
                             {"PocketPc", "PocketPC", true, kSaved, false},
                             {"PocketPcLowerCase", "pocketpc", true, kSaved, false},
                             {"PocketPcEmptyRequest", "POCKETPC", false, kSaved, false},
                             {"PalmPc2", "Palm PC2", true, kSaved, false},
                             {"PalmPc2EmptyRequest", "palm pc2", false, kSaved, false},
                             {"QueryFails", std::nullopt, true, kSaved, true},
                             {"QueryFailsEmptyRequest", std::nullopt, false, kNotSaved, false},
                             {"CepcPlatform", "CEPC platform", true, kSaved, true},
                             {"OtherType", "Jupiter", true, kSaved, true},
                             {"OtherTypeEmptyRequest", "Jupiter", false, kNotSaved, false},
                             {"LongerThanPocketPc", "PocketPC2", true, kSaved, true},
                         }),
                         [](const auto& info) { return info.param.name; });

TEST_F(RegistrySaveTest, SavedCopyHoldsWhatWasWritten) {
  MARVOX_SIMULATED_DEVICE_ONLY("the desktop has no registry copy function");
  const std::u16string machine = u"HKEY_LOCAL_MACHINE\\" + ScratchKey();
  EXPECT_EQ(Module().Call("CeSetRegValue", Fields({u"HKEY_LOCAL_MACHINE", ScratchKey(), u"", u"Greeting", u"hello"})),
            kNotSaved);  // '0' is success for a write
  EXPECT_EQ(Module().Call("CeSetRegValue", Fields({u"HKEY_LOCAL_MACHINE", ScratchKey(), u"Sub", u"", u"Grüße"})),
            kNotSaved);
  const auto target = ScratchPath(u"Registry Copy.db");
  EXPECT_EQ(Module().Call("CeSaveRegistry", Concat(Utf16(target), {0, 0})), kSaved);
  // Written after the save: not in the copy.
  Module().Call("CeSetRegValue", Fields({u"HKEY_LOCAL_MACHINE", ScratchKey(), u"", u"Greeting", u"changed"}));

  EXPECT_EQ(StoredTexts(HostPath(target), machine),
            (NamedTexts{{machine + u"|Greeting", u"hello"}, {machine + u"\\Sub|", u"Grüße"}}));
  EXPECT_EQ(StoredTexts(DeviceRegistryStore(), machine).front().second, u"changed");
  // A file of its own: no log of the store's beside it, nothing staged left.
  EXPECT_EQ(std::distance(fs::directory_iterator(HostPath(target).parent_path()), fs::directory_iterator()), 1);
}

TEST_F(RegistrySaveTest, SavedCopyReplacesAnExistingFile) {
  MARVOX_SIMULATED_DEVICE_ONLY("the desktop has no registry copy function");
  const auto target = ScratchPath(u"old.db");
  WriteDeviceFile(target, "not a registry");
  EXPECT_EQ(Module().Call("CeSaveRegistry", Utf16(target)), kSaved);
  EXPECT_EQ(StoredTexts(HostPath(target), u"HKEY_LOCAL_MACHINE"), NamedTexts{});
}

struct CopyFailureCase {
  const char* name;
  const char16_t* target;  // below the scratch folder
};

class CopyFailureTest : public RegistrySaveTest, public ::testing::WithParamInterface<CopyFailureCase> {};

// The real copy function reports failure with 0, and leaves nothing behind.
TEST_P(CopyFailureTest, FailedCopyAnswersZero) {
  MARVOX_SIMULATED_DEVICE_ONLY("the desktop has no registry copy function to fail");
  MakeDeviceFolder(ScratchPath(u"folder"));
  const auto before = std::distance(fs::recursive_directory_iterator(HostPath(ScratchPath(u""))), {});
  EXPECT_EQ(Module().Call("CeSaveRegistry", Utf16(ScratchPath(GetParam().target))), kNotSaved);
  EXPECT_EQ(std::distance(fs::recursive_directory_iterator(HostPath(ScratchPath(u""))), {}), before);
}

INSTANTIATE_TEST_SUITE_P(Targets, CopyFailureTest,
                         ::testing::ValuesIn(std::vector<CopyFailureCase>{
                             {"MissingFolder", u"missing\\registry.db"},
                             {"TargetIsAFolder", u"folder"},
                             {"LeavesTheDevice", u"..\\registry.db"},
                         }),
                         [](const auto& info) { return info.param.name; });

TEST_F(RegistrySaveTest, CoreLibraryWithoutCopyFunctionSavesNothing) {
  MARVOX_CONFIGURE({.coreHasRegCopyFile = false});
  WatchedLibraries libraries(platform().libraries);
  const auto target = ScratchPath(u"registry.copy");
  EXPECT_EQ(SaveWatched(libraries, Utf16(target)), kNotSaved);
  EXPECT_EQ(libraries.loaded, std::vector<std::u16string>{u"\\windows\\coredll.dll"});
  EXPECT_EQ(libraries.looked, std::vector<std::u16string>{u"RegCopyFile"});
  EXPECT_EQ(libraries.unloaded, std::vector<platform::ModuleHandle>{libraries.module});
  EXPECT_FALSE(fs::exists(HostPath(target)));
}

TEST_F(RegistrySaveTest, MissingCoreLibrarySavesNothing) {
  MARVOX_SIMULATED_DEVICE_ONLY("the desktop has no core library to remove");
  fs::remove(HostPath(u"\\Windows\\coredll.dll"));
  WatchedLibraries libraries(platform().libraries);
  EXPECT_EQ(SaveWatched(libraries, Utf16(ScratchPath(u"registry.copy"))), kNotSaved);
  EXPECT_EQ(libraries.loaded.size(), 1u);
  EXPECT_TRUE(libraries.looked.empty());
  EXPECT_TRUE(libraries.unloaded.empty());
}

class CopyResultTest : public RegistrySaveTest, public ::testing::WithParamInterface<std::pair<std::int32_t, char>> {};

TEST_P(CopyResultTest, AnyNonZeroResultIsSuccess) {
  MARVOX_SIMULATED_DEVICE_ONLY("the desktop has no core library to look the function up in");
  WatchedLibraries libraries(platform().libraries);
  libraries.copyResult = GetParam().first;
  const auto target = ScratchPath(u"registry.copy");
  EXPECT_EQ(SaveWatched(libraries, Utf16(target)), (Bytes{6, static_cast<std::uint8_t>(GetParam().second)}));
  EXPECT_EQ(WatchedLibraries::standInPath, target);
  EXPECT_EQ(libraries.unloaded.size(), 1u);
}

INSTANTIATE_TEST_SUITE_P(Results, CopyResultTest,
                         ::testing::Values(std::pair{0, '0'}, std::pair{1, '1'}, std::pair{2, '1'},
                                           std::pair{-1, '1'}),
                         [](const auto& info) {
                           return "Result" + std::to_string(static_cast<std::uint32_t>(info.param.first));
                         });

// The path buffer holds 261 units: the copy goes to the path they make.
TEST_F(RegistrySaveTest, LongRequestIsCutTo522Bytes) {
  MARVOX_SIMULATED_DEVICE_ONLY("the desktop has no registry copy function");
  const auto folder = ScratchPath(u"");
  const std::u16string name(261 - folder.size(), u'n');
  const auto request = Concat(Utf16(folder + name), Utf16(u"-ignored.db"));
  EXPECT_EQ(Module().Call("CeSaveRegistry", request), kSaved);
  EXPECT_TRUE(fs::exists(HostPath(folder + name)));
}

}  // namespace
}  // namespace marvox::registry
