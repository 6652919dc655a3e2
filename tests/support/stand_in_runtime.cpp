#include "stand_in_runtime.h"

#include <atomic>
#include <fstream>
#include <thread>

#include "marvox/host_platform/host_modules.h"
#include "marvox/text/utf16.h"
#include "file_text.h"

namespace marvox::testing {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// Posted behind the messages under test; the runtime treats it like any
// other message.
constexpr std::uint32_t kMarker = 0x7E57;

fs::path StandInProgram() {
  return platform::ThisProgramFolder() / (OnSimulatedDevice() ? "marvox-runtime" : "marvox-runtime.exe");
}

void WriteAnswers(const fs::path& file, const std::map<std::u16string, std::int64_t>& answers) {
  std::ofstream out(file, std::ios::binary | std::ios::trunc);
  for (const auto& [name, answer] : answers) out << standin::AnswerLine(name, answer);
}

void RemoveSoon(const fs::path& file) {
  // A program that has just ended may still hold its file for a moment.
  Eventually([&] {
    std::error_code error;
    fs::remove(file, error);
    return !error;
  });
}

}  // namespace

JournalMessage Posted(std::uint32_t number, std::uint32_t wParam, std::uint32_t lParam) {
  return {false, number, wParam, lParam, std::nullopt};
}

JournalMessage Sent(std::uint32_t number, std::uint32_t wParam, std::u16string taskName) {
  return {true, number, wParam, 0, std::move(taskName)};
}

bool Eventually(const std::function<bool()>& done) {
  const auto deadline = std::chrono::steady_clock::now() + 30s;
  while (!done()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(5ms);
  }
  return true;
}

standin::Journal RuntimeJournal::Read() const { return standin::ParseJournal(FileText(file_)); }

bool RuntimeJournal::WaitForWindow() const {
  return Eventually([&] {
    const auto journal = Read();
    return journal.windowClass && platform::DefaultPlatform().windows.FindTopLevel(*journal.windowClass);
  });
}

std::vector<JournalMessage> RuntimeJournal::SettledMessages() const {
  static std::atomic<std::uint32_t> markers = 0;
  const std::uint32_t marker = ++markers;
  const auto journal = Read();
  auto& windows = platform::DefaultPlatform().windows;
  const auto window = journal.windowClass ? windows.FindTopLevel(*journal.windowClass) : std::nullopt;
  EXPECT_TRUE(window && windows.Post(*window, {kMarker, marker, 0})) << "the runtime's window is gone";
  std::vector<JournalMessage> messages;
  const bool settled = Eventually([&] {
    messages = Read().messages;
    return std::find(messages.begin(), messages.end(), Posted(kMarker, marker)) != messages.end();
  });
  EXPECT_TRUE(settled) << "the runtime did not take the marker";
  std::erase_if(messages, [](const JournalMessage& message) { return message.number == kMarker; });
  return messages;
}

bool RuntimeJournal::WaitForEnd() const { return Eventually([&] { return Read().ended; }); }

void RuntimeTest::SetUp() {
  DeviceTest::SetUp();
  // A device path from the root is taken on the current drive: the system
  // drive, as on the device.
  if (!OnSimulatedDevice()) fs::current_path(fs::temp_directory_path().root_path());
}

void RuntimeTest::TearDown() {
  started_.clear();
  for (const auto& program : installed_) platform::KillHostProcesses(program);
  for (const auto& journal : journals_) RemoveSoon(journal.File());
  for (const auto& program : installed_) {
    RemoveSoon(program);
    RemoveSoon(program.string() + ".answers");
  }
  DeviceTest::TearDown();
}

RuntimeJournal RuntimeTest::StartRuntime(const RuntimeOptions& options) {
  static std::atomic<int> count = 0;
  const auto stem = HostPath(ScratchPath(u"runtime-" + text::FromAscii(std::to_string(count++))));
  RuntimeJournal journal(stem.string() + ".journal");
  WriteAnswers(stem.string() + ".answers", options.answers);
  std::vector<std::string> arguments{"--class", text::ToUtf8(options.className).value_or(""), "--journal",
                                     journal.File().string(), "--answers", stem.string() + ".answers"};
  if (options.commandLine) arguments.push_back(*options.commandLine);
  auto process = platform::HostProcess::Start(StandInProgram(), arguments);
  EXPECT_TRUE(process) << "cannot start " << StandInProgram().string();
  if (process) started_.push_back(std::move(process));
  journals_.push_back(journal);
  EXPECT_TRUE(journal.WaitForWindow()) << "the stand-in runtime's window did not come up";
  return journal;
}

void RuntimeTest::KillStartedRuntimes() {
  for (const auto& process : started_) process->Kill();
}

void RuntimeTest::InstallRuntime(std::u16string_view devicePath, const std::map<std::u16string, std::int64_t>& answers) {
  const auto program = HostPath(devicePath);
  fs::create_directories(program.parent_path());
  fs::copy_file(StandInProgram(), program, fs::copy_options::overwrite_existing);
  WriteAnswers(program.string() + ".answers", answers);
  installed_.push_back(program);
  journals_.push_back(InstalledJournal(devicePath));
  RemoveSoon(journals_.back().File());  // an earlier run's
}

RuntimeJournal RuntimeTest::InstalledJournal(std::u16string_view devicePath) const {
  return RuntimeJournal(HostPath(devicePath).string() + ".journal");
}

std::size_t RuntimeTest::ProcessesOf(std::u16string_view devicePath) const {
  return platform::CountHostProcesses(HostPath(devicePath));
}

}  // namespace marvox::testing
