// The simulated device's registry store on a volume with no room left: what
// is stored stays readable, and what cannot be stored is refused.
#include <gtest/gtest.h>

#include <memory>

#include "marvox/host_platform/host_modules.h"
#include "marvox/sim/device.h"
#include "module_calls.h"
#include "program_run.h"
#include "small_volume.h"
#include "test_device.h"

namespace marvox::registry {
namespace {

namespace fs = std::filesystem;
using testing::Bytes;
using testing::Fields;
using testing::Module;

// A device whose whole folder is a small file system of its own.
class FullDiskTest : public ::testing::Test {
protected:
  void SetUp() override {
    volume_ = std::make_unique<testing::SmallVolume>(::testing::UnitTest::GetInstance()->current_test_info()->name());
    if (volume_->Path().empty()) GTEST_SKIP() << volume_->Problem();
    device_ = volume_->Path() / "device";
    sim::CreateDevice(device_, sim::DeviceSettings{});
    sim::UseDevice(device_);
  }
  void TearDown() override { volume_.reset(); }

  testing::ProgramRun Simulator(std::vector<std::string> arguments) const {
    arguments.insert(arguments.begin(), {"--device", device_.string()});
    return testing::RunProgram(platform::ThisProgramFolder() / "marvox-sim", arguments);
  }

  void FillTheVolume() const { volume_->Fill(); }

private:
  std::unique_ptr<testing::SmallVolume> volume_;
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
