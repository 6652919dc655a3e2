// marvox-task-helper: a process of its own for the tasks tests.
//   exchanges PREFIX COUNT OUTPUT   makes COUNT task requests through the
//                                   module, for the names PREFIX-0 ..., and
//                                   writes "NAME ANSWER" lines to OUTPUT
//   hold-lock MARKER                takes the task exchange lock, creates
//                                   MARKER and waits to be killed
#include <fstream>
#include <iostream>
#include <string>
#include <thread>

#include "marvox/host/remote_module.h"
#include "marvox/text/utf16.h"
#include "tasks/task_channel.h"

namespace {

using namespace marvox;

int Exchanges(const std::string& prefix, int count, const std::string& output) {
  const auto module = host::RemoteModule::Load(platform::DefaultPlatform(), host::DefaultModulePath());
  if (!module) return 2;
  std::ofstream out(output, std::ios::binary | std::ios::trunc);
  for (int i = 0; i < count; ++i) {
    const std::string name = prefix + "-" + std::to_string(i);
    const std::u16string task = text::FromAscii(name);
    // The three calls in turn: each asks the runtime about its own name.
    const auto* call = FindRemoteCall(i % 3 == 0 ? "CeStartTask" : i % 3 == 1 ? "CeCheckTasksRunning" : "CeEndTask");
    const std::u16string request = i % 3 == 0 ? u"\\Panel\\\t" + task : i % 3 == 1 ? task + u"\t" : task;
    std::vector<std::uint8_t> bytes;
    text::AppendUtf16Le(bytes, request);
    const auto outcome = module->Invoke(*call, bytes);
    const int answer = outcome.reply.size() >= 2 ? outcome.reply.back() : -1;
    out << name << ' ' << answer << '\n';
  }
  return out.flush() ? 0 : 1;
}

int HoldLock(const std::string& marker) {
  const auto lock = platform::DefaultPlatform().locks.Acquire(tasks::kTaskExchangeLockName, std::nullopt);
  if (!lock) return 1;
  std::ofstream(marker) << "held\n";
  for (;;) std::this_thread::sleep_for(std::chrono::seconds(1));
}

}  // namespace

int main(int argc, char** argv) {
  const std::vector<std::string> arguments(argv + 1, argv + argc);
  if (arguments.size() == 4 && arguments[0] == "exchanges") {
    return Exchanges(arguments[1], std::stoi(arguments[2]), arguments[3]);
  }
  if (arguments.size() == 2 && arguments[0] == "hold-lock") return HoldLock(arguments[1]);
  std::cerr << "usage: marvox-task-helper exchanges PREFIX COUNT OUTPUT | hold-lock MARKER\n";
  return 2;
}
