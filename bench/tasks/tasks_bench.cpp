// Task checks through the module beside bare sends to the same stand-in
// runtime window (bare_sends.h), both for the same 256 names.
#include <chrono>
#include <memory>
#include <stdexcept>
#include <string>
#include <thread>

#include "bare_sends.h"
#include "bench_device.h"
#include "bench_runner.h"
#include "marvox/host_platform/host_modules.h"
#include "marvox/host_platform/host_processes.h"
#include "marvox/platform/platform.h"
#include "marvox/text/utf16.h"
#include "marvox/wire/constants.h"

namespace marvox::bench {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

constexpr int kNames = 256;

// The stand-in runtime of the build, with its journal in the benchmark's
// folder, up until the object goes.
class StandInRuntime {
public:
  explicit StandInRuntime(const BenchDevice& device) {
    const auto program = platform::ThisProgramFolder() / platform::ExecutableFileName("marvox-runtime");
    const auto journal = device.HostPath(u"runtime.journal");
    process_ = platform::HostProcess::Start(program, {"--journal", journal.string(), "--answers",
                                                      device.HostPath(u"runtime.answers").string()});
    if (!process_) throw std::runtime_error("cannot start " + program.string());
    const auto deadline = std::chrono::steady_clock::now() + 30s;
    while (!(window_ = platform::DefaultPlatform().windows.FindTopLevel(wire::kRuntimeWindowClass))) {
      if (std::chrono::steady_clock::now() > deadline) throw std::runtime_error("the stand-in runtime's window did not come up");
      std::this_thread::sleep_for(10ms);
    }
  }
  ~StandInRuntime() {
    platform::DefaultPlatform().windows.Post(*window_, {wire::MSG_CLOSE_WINDOW, 0, 0});
    process_->WaitForExit(10s);
  }

private:
  std::unique_ptr<platform::HostProcess> process_;
  std::optional<platform::WindowHandle> window_;
};

struct TaskBench {
  BenchDevice device;
  StandInRuntime runtime{device};
  ModuleCaller module;
  BareTaskSends bare;
};

Contenders ChecksOfManyNames() {
  auto bench = std::make_shared<TaskBench>();
  std::vector<std::u16string> names;
  std::u16string request;
  for (int i = 0; i < kNames; ++i) {
    names.push_back(u"Task" + text::FromAscii(std::to_string(i)));
    request += names.back() + u"\t";
  }
  Bytes bytes;
  text::AppendUtf16Le(bytes, request);
  return {
      {"module", [bench, bytes] { bench->module.Call("CeCheckTasksRunning", bytes); }},
      {{"bare sends", [bench, names] { bench->bare.CheckEach(names); }}},
  };
}

}  // namespace
}  // namespace marvox::bench

int main(int argc, char** argv) {
  using namespace marvox::bench;
  return Main(argc, argv, {{"task check of 256 names", ChecksOfManyNames}});
}
