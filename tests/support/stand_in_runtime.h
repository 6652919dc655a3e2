#pragma once
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "journal_format.h"
#include "marvox/host_platform/host_processes.h"
#include "test_device.h"

namespace marvox::testing {

using standin::JournalMessage;

JournalMessage Posted(std::uint32_t number, std::uint32_t wParam = 0, std::uint32_t lParam = 0);
JournalMessage Sent(std::uint32_t number, std::uint32_t wParam, std::u16string taskName);

// A stand-in runtime's journal file, read back while the runtime runs.
class RuntimeJournal {
public:
  explicit RuntimeJournal(std::filesystem::path file) : file_(std::move(file)) {}
  const std::filesystem::path& File() const { return file_; }
  standin::Journal Read() const;
  // Waits until the runtime's window is up; false when it did not come.
  bool WaitForWindow() const;
  // The messages received so far, after every message posted or sent before
  // the call has been written down (a marker posted behind them has come
  // back); markers are left out.
  std::vector<JournalMessage> SettledMessages() const;
  // Waits until the runtime has closed its window and ended.
  bool WaitForEnd() const;

private:
  std::filesystem::path file_;
};

struct RuntimeOptions {
  std::u16string className = u"WCE_MarvoxClass";
  std::optional<std::string> commandLine;
  std::map<std::u16string, std::int64_t> answers;
};

// Runs stand-in runtimes for a test and ends them all afterwards: those it
// starts itself and those that the module launches from a copy that the
// test installed.
class RuntimeTest : public DeviceTest {
protected:
  void SetUp() override;
  void TearDown() override;

  // Starts the stand-in directly and waits for its window.
  RuntimeJournal StartRuntime(const RuntimeOptions& options = {});
  // Kills the runtimes started directly, as a crash would end them.
  void KillStartedRuntimes();
  // Copies the stand-in to a device path, with fixed answers beside it.
  void InstallRuntime(std::u16string_view devicePath, const std::map<std::u16string, std::int64_t>& answers = {});
  // The journal of the installed copy at that device path.
  RuntimeJournal InstalledJournal(std::u16string_view devicePath) const;
  // How many processes run the installed copy at that device path.
  std::size_t ProcessesOf(std::u16string_view devicePath) const;

private:
  std::vector<std::unique_ptr<platform::HostProcess>> started_;
  std::vector<RuntimeJournal> journals_;
  std::vector<std::filesystem::path> installed_;
};

// Waits up to a generous deadline; true as soon as done() is.
bool Eventually(const std::function<bool()>& done);

}  // namespace marvox::testing
