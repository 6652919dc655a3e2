#include "system/component_registration.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "forwarding.h"
#include "call/file_exists.h"
#include "journal.h"
#include "marvox/host_platform/host_modules.h"
#include "marvox/host_platform/host_processes.h"
#include "marvox/text/utf16.h"
#include "module_calls.h"
#include "sanitizers.h"
#include "test_device.h"

namespace marvox::system {
namespace {

namespace fs = std::filesystem;
using testing::Bytes;
using testing::Module;
using testing::Utf16;
using Events = std::vector<std::string>;

const Events kRegistrationRan = {"loaded", "DllRegisterServer", "unloaded"};
const Events kLoadedAndUnloaded = {"loaded", "unloaded"};
const Events kNothingLoaded = {};

const Bytes kRegistered = {6, '1'};
const Bytes kNotRegistered = {6, 0};

// What is put on the device under the name that a test asks to register.
enum class Installed {
  RegisteringServer,       // its "DllRegisterServer" answers 0
  ServerAnsweringOne,
  ServerAnsweringFailure,  // 0x80004005
  ServerWithoutFunction,
  TextFile,
  Folder,
  Nothing,
};

Events ServerEvents() {
  Events events;
  while (const char* event = ServerEvent(events.size())) events.emplace_back(event);
  return events;
}

fs::path BuiltServer(const std::string& kind) {
  return platform::ThisProgramFolder() / platform::SharedLibraryFileName("marvox-test-server-" + kind);
}

Bytes PathRequest(std::u16string_view path) { return Utf16(std::u16string(path) + u'\0'); }

class RegistrationTest : public testing::DeviceTest {
protected:
  void SetUp() override {
    DeviceTest::SetUp();
    ForgetServerEvents();
  }

  void Install(Installed what, std::u16string_view devicePath) const {
    switch (what) {
      case Installed::RegisteringServer: return CopyServer("registers", devicePath);
      case Installed::ServerAnsweringOne: return CopyServer("answers-one", devicePath);
      case Installed::ServerAnsweringFailure: return CopyServer("answers-failure", devicePath);
      case Installed::ServerWithoutFunction: return CopyServer("without-function", devicePath);
      case Installed::TextFile: return WriteDeviceFile(devicePath, "[not a library]\r\n");
      case Installed::Folder: return MakeDeviceFolder(devicePath);
      case Installed::Nothing: return;
    }
  }

  static Bytes Register(const Bytes& request) { return Module().Call("CeRegisterCOM", request); }

private:
  void CopyServer(const std::string& kind, std::u16string_view devicePath) const {
    fs::copy_file(BuiltServer(kind), HostPath(devicePath), fs::copy_options::overwrite_existing);
  }
};

struct RegistrationCase {
  const char* name;
  Installed installed;
  const char16_t* fileName;
  Bytes reply;
  Events events;
  friend void PrintTo(const RegistrationCase& row, std::ostream* out) { *out << row.name; }
};

class RegistrationOutcomeTest : public RegistrationTest, public ::testing::WithParamInterface<RegistrationCase> {};

TEST_P(RegistrationOutcomeTest, RepliesAndRunsTheServerAsFarAsItShould) {
  const auto path = ScratchPath(GetParam().fileName);
  Install(GetParam().installed, path);
  EXPECT_EQ(Register(PathRequest(path)), GetParam().reply);
  EXPECT_EQ(ServerEvents(), GetParam().events);
}

INSTANTIATE_TEST_SUITE_P(
    Servers, RegistrationOutcomeTest,
    ::testing::ValuesIn(std::vector<RegistrationCase>{
        {"UpperCaseDll", Installed::RegisteringServer, u"server.DLL", kRegistered, kRegistrationRan},
        {"LowerCaseDll", Installed::RegisteringServer, u"server.dll", kRegistered, kRegistrationRan},
        {"MixedCaseDll", Installed::RegisteringServer, u"server.Dll", kRegistered, kRegistrationRan},
        {"LowerCaseOcx", Installed::RegisteringServer, u"server.ocx", kRegistered, kRegistrationRan},
        {"UpperCaseOcx", Installed::RegisteringServer, u"SERVER.OCX", kRegistered, kRegistrationRan},
        {"ExeLikeALibrary", Installed::RegisteringServer, u"server.exe", kRegistered, kRegistrationRan},
        {"MixedCaseExe", Installed::RegisteringServer, u"Server.eXE", kRegistered, kRegistrationRan},
        {"OtherExtensionNotLoaded", Installed::RegisteringServer, u"server.txt", kNotRegistered, kNothingLoaded},
        {"ExtensionWithoutDotNotLoaded", Installed::RegisteringServer, u"server_dll", kNotRegistered,
         kNothingLoaded},
        {"LongerExtensionNotLoaded", Installed::RegisteringServer, u"server.dlls", kNotRegistered, kNothingLoaded},
        {"MissingFile", Installed::Nothing, u"absent.DLL", kNotRegistered, kNothingLoaded},
        {"FolderNamedLikeALibrary", Installed::Folder, u"folder.DLL", kNotRegistered, kNothingLoaded},
        {"FileThatIsNoLibrary", Installed::TextFile, u"notes.dll", kNotRegistered, kNothingLoaded},
        {"AnswerOneIsFailure", Installed::ServerAnsweringOne, u"server.dll", kNotRegistered, kRegistrationRan},
        {"NegativeAnswerIsFailure", Installed::ServerAnsweringFailure, u"server.ocx", kNotRegistered,
         kRegistrationRan},
        {"WithoutFunctionLoadedAndUnloaded", Installed::ServerWithoutFunction, u"server.dll", kNotRegistered,
         kLoadedAndUnloaded},
    }),
    [](const auto& info) { return info.param.name; });

// Each call loads the server afresh: the previous one left nothing loaded.
TEST_F(RegistrationTest, EveryCallRegistersAnew) {
  Install(Installed::RegisteringServer, ScratchPath(u"server.dll"));
  EXPECT_EQ(Register(PathRequest(ScratchPath(u"server.dll"))), kRegistered);
  EXPECT_EQ(Register(PathRequest(ScratchPath(u"server.dll"))), kRegistered);
  Events twice = kRegistrationRan;
  twice.insert(twice.end(), kRegistrationRan.begin(), kRegistrationRan.end());
  EXPECT_EQ(ServerEvents(), twice);
}

// A folder cannot be loaded anyway; what shows the existence test is that no
// load is even tried.
TEST_F(RegistrationTest, FolderIsNotOfferedToTheLoader) {
  struct CountingLibraries final : testing::ForwardingLibraries {
    using ForwardingLibraries::ForwardingLibraries;
    platform::ModuleHandle Load(std::u16string_view path) override {
      ++loads;
      return ForwardingLibraries::Load(path);
    }
    int loads = 0;
  } libraries(platform().libraries);
  auto counted = testing::With(platform(), libraries);
  Install(Installed::Folder, ScratchPath(u"folder.DLL"));
  const Bytes request = PathRequest(ScratchPath(u"folder.DLL"));
  std::uint8_t* block = platform().heap.Allocate(request.size(), false);
  ASSERT_NE(block, nullptr);
  std::copy(request.begin(), request.end(), block);
  std::uint32_t replySize = 0;
  std::uint8_t* reply = nullptr;
  CeRegisterCOM(counted, {static_cast<std::uint32_t>(request.size()), block}, {&replySize, &reply});
  ASSERT_NE(reply, nullptr);
  EXPECT_EQ(Bytes(reply, reply + replySize), kNotRegistered);
  platform().heap.Release(reply);
  EXPECT_EQ(libraries.loads, 0);
}

// The extension is the last four characters only of a longer path: the same
// server is refused by the name ".DLL" alone and registered by its full path.
// A relative path is taken from the root on the device, from the current
// folder on a desktop.
TEST_F(RegistrationTest, PathOfFourCharactersHasNoExtension) {
  struct CurrentFolder {
    explicit CurrentFolder(const fs::path& folder) : saved(fs::current_path()) { fs::current_path(folder); }
    ~CurrentFolder() { fs::current_path(saved); }
    fs::path saved;
  };
  std::optional<CurrentFolder> relativeTo;
  std::u16string fullPath = u"\\.DLL";
  if (!testing::OnSimulatedDevice()) {
    fullPath = ScratchPath(u".DLL");
    relativeTo.emplace(HostPath(ScratchPath(u"")));
  }
  Install(Installed::RegisteringServer, fullPath);
  ASSERT_TRUE(call::FileExists(platform(), u".DLL"));
  EXPECT_EQ(Register(PathRequest(u".DLL")), kNotRegistered);
  EXPECT_EQ(ServerEvents(), kNothingLoaded);
  EXPECT_EQ(Register(PathRequest(fullPath)), kRegistered);
  EXPECT_EQ(ServerEvents(), kRegistrationRan);
}

// The path buffer holds 261 units: of a 600-byte request naming no file, the
// first 522 bytes name the server.
TEST_F(RegistrationTest, LongRequestIsCutToItsFirst522Bytes) {
  const std::u16string folder = ScratchPath(u"");
  ASSERT_LT(folder.size() + 5, 261u);
  const std::u16string path = folder + std::u16string(261 - folder.size() - 4, u'x') + u".dll";
  Install(Installed::RegisteringServer, path);
  const Bytes request = testing::Concat(Utf16(path), Utf16(std::u16string(35, u'y') + u".txt"));
  ASSERT_EQ(request.size(), 600u);
  EXPECT_EQ(Register(request), kRegistered);
  EXPECT_EQ(ServerEvents(), kRegistrationRan);
}

// The existence test answers a wildcard by the first entry it finds; the
// loader takes the path as a name, and there is no file of that name.
TEST_F(RegistrationTest, WildcardFindsAServerButNamesNone) {
  Install(Installed::RegisteringServer, ScratchPath(u"server.dll"));
  ASSERT_TRUE(call::FileExists(platform(), ScratchPath(u"*.dll").c_str()));
  EXPECT_EQ(Register(PathRequest(ScratchPath(u"*.dll"))), kNotRegistered);
  EXPECT_EQ(ServerEvents(), kNothingLoaded);
}

// How many registrations each build makes in a reasonable time, and whether
// its resident memory tells a leak. Under Wine one takes about 3 ms (each
// load and unload of the server and its journal goes through Wine's server),
// so the Windows build makes 5,000; under AddressSanitizer its leak checker
// tells, after 1,000.
constexpr long kRegistrations = testing::kUnderAddressSanitizer ? 1000 : MARVOX_SIMULATED_DEVICE ? 100000 : 5000;
constexpr bool kResidentMemoryTellsLeaks = !testing::kUnderAddressSanitizer;

// A long-running host registers servers over and over: every registration
// gives back all it took, the libraries that the server brought along
// included. The repeater, like the device service, holds none of them itself.
TEST_F(RegistrationTest, RepeatedRegistrationsKeepTheHostsMemory) {
  constexpr long kWarmUp = 1000;
  // Less than 2 MB over 100,000 registrations.
  constexpr std::int64_t kMostGrowth = (std::int64_t{2} << 20) * kRegistrations / 100000;
  Install(Installed::RegisteringServer, ScratchPath(u"server.dll"));
  const auto output = HostPath(ScratchPath(u"repeater.out"));
  const auto repeater = platform::HostProcess::Start(
      platform::ThisProgramFolder() / platform::ExecutableFileName("registration_repeater"),
      {text::ToUtf8(ScratchPath(u"server.dll")).value(), std::to_string(kWarmUp), std::to_string(kRegistrations)},
      output);
  ASSERT_TRUE(repeater);
  const auto exitCode = repeater->WaitForExit(std::chrono::minutes(4));
  std::ifstream in(output);
  const std::string said((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  ASSERT_EQ(exitCode, 0) << said;
  long registered = 0;
  std::int64_t growth = 0;
  std::istringstream(said) >> registered >> growth;
  EXPECT_EQ(registered, kRegistrations);
  if (kResidentMemoryTellsLeaks) {
    EXPECT_LT(growth, kMostGrowth) << "resident memory grew by " << growth << " bytes over " << kRegistrations
                                   << " registrations";
  }
}

TEST_F(RegistrationTest, EmptyRequestRegistersNothing) {
  EXPECT_EQ(Register({}), kNotRegistered);
  EXPECT_EQ(ServerEvents(), kNothingLoaded);
}

}  // namespace
}  // namespace marvox::system
