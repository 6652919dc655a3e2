// The simulated device's registry store on a volume with no room left: what
// is stored stays readable, and what cannot be stored is refused.
#include <gtest/gtest.h>

#include <atomic>
#include <fstream>

#include "marvox/host_platform/host_modules.h"
#include "marvox/host_platform/host_processes.h"
#include "module_calls.h"
#include "marvox/sim/device.h"
#include "test_device.h"

namespace marvox::registry {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using testing::Bytes;
using testing::Fields;
using testing::Module;

struct ProgramRun {
  std::optional<int> status;
  std::string output;
};

ProgramRun RunProgram(const fs::path& program, const std::vector<std::string>& arguments) {
  static std::atomic<int> runs = 0;
  const auto output = fs::temp_directory_path() /
                      ("marvox-full-disk-" + std::to_string(platform::ThisProcessId()) + "-" + std::to_string(runs++));
  ProgramRun run;
  if (const auto process = platform::HostProcess::Start(program, arguments, output)) run.status = process->WaitForExit(60s);
  std::ifstream in(output, std::ios::binary);
  run.output.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  std::error_code ignored;
  fs::remove(output, ignored);
  return run;
}

// A device whose whole folder is a small file system of its own, mounted for
// the test (which needs root).
class FullDiskTest : public ::testing::Test {
protected:
  void SetUp() override {
    mountPoint_ = fs::temp_directory_path() / ("marvox-full-disk-" + std::to_string(platform::ThisProcessId()) + "-" +
                                               ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::create_directories(mountPoint_);
    const auto mounted = RunProgram("/usr/bin/mount", {"-t", "tmpfs", "-o", "size=16m", "tmpfs", mountPoint_.string()});
    if (mounted.status != 0) {
      fs::remove(mountPoint_);
      mountPoint_.clear();
      GTEST_SKIP() << "cannot mount a size-limited tmpfs here (it takes root and a system that allows mounts): "
                   << mounted.output;
    }
    device_ = mountPoint_ / "device";
    sim::CreateDevice(device_, sim::DeviceSettings{});
    sim::UseDevice(device_);
  }
  void TearDown() override {
    if (mountPoint_.empty()) return;
    RunProgram("/usr/bin/umount", {"--lazy", mountPoint_.string()});
    std::error_code ignored;
    fs::remove(mountPoint_, ignored);
  }

  ProgramRun Simulator(std::vector<std::string> arguments) const {
    arguments.insert(arguments.begin(), {"--device", device_.string()});
    return RunProgram(platform::ThisProgramFolder() / "marvox-sim", arguments);
  }

  // Writes a file until the volume takes no more.
  void FillTheVolume() const {
    std::ofstream filler(mountPoint_ / "filler", std::ios::binary);
    const std::string block(4096, 'f');
    while (filler.write(block.data(), static_cast<std::streamsize>(block.size())).flush()) {
    }
  }

private:
  fs::path mountPoint_;
  fs::path device_;
};

constexpr std::string_view kKey = "HKEY_LOCAL_MACHINE\\Software\\Full";

TEST_F(FullDiskTest, StoredValuesStayReadableAndASetWithoutRoomAnswersTwo) {
  // Stored by a process of its own, so that the readers below are each the
  // first to open the store.
  const auto stored = Simulator({"registry", "set", std::string(kKey), "Kept", "still here"});
  ASSERT_EQ(stored.status, 0) << stored.output;
  FillTheVolume();

  const auto read = Simulator({"registry", "get", std::string(kKey), "Kept"});
  EXPECT_EQ(read.status, 0) << read.output;
  EXPECT_EQ(read.output, "REG_SZ \"still here\"\n");

  const Bytes kept = Fields({u"HKEY_LOCAL_MACHINE", u"Software\\Full", u"", u"Kept"});
  const Bytes keptReply = testing::Concat({6, '0'}, testing::Concat(testing::Utf16(u"still here"), {0, 0}));
  EXPECT_EQ(Module().Call("CeGetRegValue", kept), keptReply);
  // Far larger than anything the store has room for.
  const std::u16string large(300000, u'x');
  EXPECT_EQ(Module().Call("CeSetRegValue", Fields({u"HKEY_LOCAL_MACHINE", u"Software\\Full", u"", u"Large", large})),
            (Bytes{6, '2'}));
  EXPECT_EQ(Module().Call("CeGetRegValue", kept), keptReply);
  EXPECT_EQ(Module().Call("CeGetRegValue", Fields({u"HKEY_LOCAL_MACHINE", u"Software\\Full", u"", u"Large"})),
            (Bytes{6, '2', 0, 0}));
}

}  // namespace
}  // namespace marvox::registry
