#include "system/device_info.h"

#include <gtest/gtest.h>

#include "forwarding.h"
#include "module_calls.h"
#include "test_device.h"

namespace marvox::system {
namespace {

using testing::Bytes;
using testing::Module;

Bytes ProcessorReply(const std::string& osText) {
  const std::string text = std::string("\x06" "ARMV4I\0" "47\0" "UNICODE\0", 19) + osText + '\0';
  return Bytes(text.begin(), text.end());
}

struct VersionCase {
  const char* name;
  std::uint32_t major, minor, platformId;
  const char* osText;
};

class ProcessorTest : public testing::DeviceTest, public ::testing::WithParamInterface<VersionCase> {};

TEST_P(ProcessorTest, DescribesTheOperatingSystem) {
  MARVOX_CONFIGURE({.osMajor = GetParam().major, .osMinor = GetParam().minor, .platformId = GetParam().platformId});
  EXPECT_EQ(Module().Call("CeGetProcessor"), ProcessorReply(GetParam().osText));
}

INSTANTIATE_TEST_SUITE_P(Versions, ProcessorTest,
                         ::testing::ValuesIn(std::vector<VersionCase>{
                             {"Ce4_10", 4, 10, 3, "WINCE 4.1"},
                             {"Ce4_20", 4, 20, 3, "WINCE 4.2"},
                             {"Ce5_0", 5, 0, 3, "WINCE 5.0"},
                             {"Ce4_21", 4, 21, 3, "WINCE 4.21"},
                             {"Minor100LosesOneZero", 6, 100, 3, "WINCE 6.10"},
                             {"NotWindowsCe", 6, 1, 2, ""},
                         }),
                         [](const auto& info) { return info.param.name; });

TEST(OperatingSystemTextTest, FailedQueryGivesTheEmptyText) {
  platform::OsVersionRecord zeroed{};
  EXPECT_EQ(OperatingSystemText(zeroed), u"");
}

class LocaleTest : public testing::DeviceTest, public ::testing::WithParamInterface<std::pair<std::uint32_t, Bytes>> {};

TEST_P(LocaleTest, WritesTheIdentifierInDecimal) {
  MARVOX_CONFIGURE({.locale = GetParam().first});
  EXPECT_EQ(Module().Call("CeGetUserDefaultLCID"), GetParam().second);
}

INSTANTIATE_TEST_SUITE_P(Locales, LocaleTest,
                         ::testing::Values(std::pair{1033u, Bytes{6, '1', '0', '3', '3', 0}},
                                           std::pair{1031u, Bytes{6, '1', '0', '3', '1', 0}},
                                           std::pair{0u, Bytes{6, '0', 0}},
                                           std::pair{4294967295u,
                                                     Bytes{6, '4', '2', '9', '4', '9', '6', '7', '2', '9', '5', 0}}),
                         [](const auto& info) { return "Locale" + std::to_string(info.param.first); });

class DeviceInfoTest : public testing::DeviceTest {};

TEST_F(DeviceInfoTest, WithoutTheLocaleFunctionTheLocaleIs1033) {
  if (testing::OnSimulatedDevice()) std::filesystem::remove(HostPath(u"\\Windows\\coredll.dll"));
  // Under Wine there is no "coredll" at all.
  EXPECT_EQ(Module().Call("CeGetUserDefaultLCID"), (Bytes{6, '1', '0', '3', '3', 0}));
}

// The locale function is looked up in the core library that every device
// process has loaded; the call itself loads and unloads nothing.
TEST_F(DeviceInfoTest, LocaleComesFromTheLoadedCoreLibrary) {
  struct WatchedLibraries final : testing::ForwardingLibraries {
    using ForwardingLibraries::ForwardingLibraries;
    platform::ModuleHandle LoadedModule(std::u16string_view name) override {
      asked.emplace_back(name);
      return ForwardingLibraries::LoadedModule(name);
    }
    platform::ModuleHandle Load(std::u16string_view path) override {
      ++loads;
      return ForwardingLibraries::Load(path);
    }
    void Unload(platform::ModuleHandle module) override {
      ++unloads;
      ForwardingLibraries::Unload(module);
    }
    std::vector<std::u16string> asked;
    int loads = 0, unloads = 0;
  } libraries(platform().libraries);
  auto watched = testing::With(platform(), libraries);
  std::uint32_t replySize = 0;
  std::uint8_t* reply = nullptr;
  CeGetUserDefaultLCID(watched, {0, nullptr}, {&replySize, &reply});
  ASSERT_NE(reply, nullptr);
  EXPECT_EQ(Bytes(reply, reply + replySize), (Bytes{6, '1', '0', '3', '3', 0}));
  platform().heap.Release(reply);
  EXPECT_EQ(libraries.asked, std::vector<std::u16string>{u"coredll"});
  EXPECT_EQ(libraries.loads, 0);
  EXPECT_EQ(libraries.unloads, 0);
}

TEST_F(DeviceInfoTest, DesktopPlatformGivesTheEmptySystemText) {
  if (testing::OnSimulatedDevice()) GTEST_SKIP() << "Windows only: the desktop's own version record";
  EXPECT_EQ(Module().Call("CeGetProcessor"), ProcessorReply(""));
}

TEST_F(DeviceInfoTest, VersionIsTen) { EXPECT_EQ(Module().Call("CeGetDLLVersion"), (Bytes{10, 0, 0, 0})); }

// The calls without a request neither read nor release what they are handed;
// the module-call checks see any breach.
TEST_F(DeviceInfoTest, CallsWithoutRequestIgnoreWhateverTheyAreHanded) {
  const Bytes junk(600, 0xA5);
  for (const auto* name : {"CeGetProcessor", "CeGetUserDefaultLCID", "CeGetDLLVersion"}) {
    EXPECT_EQ(Module().Call(name, junk), Module().Call(name)) << name;
    EXPECT_EQ(Module().Call(name, Bytes{1}), Module().Call(name)) << name;
  }
}

}  // namespace
}  // namespace marvox::system
