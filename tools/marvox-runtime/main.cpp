// marvox-runtime: a stand-in for the operator-panel runtime, meeting what
// the module relies on and writing down everything it receives.
#include <CLI/CLI.hpp>
#include <algorithm>
#include <fstream>
#include <iostream>
#include <sstream>

#include "journal_format.h"
#include "marvox/host_platform/host_modules.h"
#include "marvox/host_platform/host_processes.h"
#include "marvox/platform/platform.h"
#include "marvox/text/utf16.h"
#include "task_table.h"

namespace {

namespace fs = std::filesystem;
using namespace marvox;

constexpr std::uint32_t kCloseWindow = 16;
constexpr std::uint32_t kManageTask = 1037;
constexpr std::u16string_view kTaskMapping = u"MarvoxManageTaskFileMapping";
constexpr std::uint32_t kTaskMappingBytes = 512;
constexpr std::u16string_view kStartOption = u"/start:";

class JournalFile {
public:
  explicit JournalFile(const fs::path& path) : out_(path, std::ios::binary | std::ios::app) {}
  void Write(const std::string& line) { out_ << line << '\n' << std::flush; }

private:
  std::ofstream out_;
};

std::string ReadFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The zero-terminated name at the start of the runtime's own view.
std::u16string ReadTaskName(const platform::SharedView& view) {
  std::u16string name;
  for (std::size_t at = 0; at + 1 < std::min<std::size_t>(view.size, kTaskMappingBytes); at += 2) {
    const auto unit = static_cast<char16_t>(view.bytes[at] | (view.bytes[at + 1] << 8));
    if (unit == 0) break;
    name += unit;
  }
  return name;
}

}  // namespace

int main(int argc, char** argv) {
  CLI::App app{"marvox-runtime: stand-in for the operator-panel runtime"};
  app.allow_windows_style_options(false);  // a "/start:" command line is no option
  std::string className = "WCE_MarvoxClass";
  const fs::path program = platform::ThisProgramPath();
  fs::path journalPath = program.string() + ".journal";
  fs::path answersPath = program.string() + ".answers";
  std::optional<std::string> commandLine;
  app.add_option("--class", className, "window class of its main window")->capture_default_str();
  app.add_option("--journal", journalPath, "where it writes down what it receives (default: beside the program)");
  app.add_option("--answers", answersPath, "fixed answers to task requests, ANSWER NAME lines (default: beside the program)");
  app.add_option("command-line", commandLine, "the runtime's command line, such as /start:NAME");
  auto arguments = platform::ProgramArguments(argc, argv);
  std::reverse(arguments.begin(), arguments.end());
  try {
    app.parse(arguments);
  } catch (const CLI::ParseError& error) {
    return app.exit(error);
  }

  JournalFile journal(journalPath);
  journal.Write("start " + std::to_string(platform::ThisProcessId()) + " " + standin::EscapeWord(program.u16string()));
  standin::TaskTable tasks(standin::ParseAnswers(ReadFile(answersPath)));
  if (commandLine) {
    const auto line = text::FromUtf8(*commandLine).value_or(u"");
    journal.Write("command-line " + standin::EscapeWord(line));
    if (line.starts_with(kStartOption)) {
      const auto task = line.substr(kStartOption.size());
      tasks.Start(task);
      journal.Write("task-started " + standin::EscapeWord(task));
    }
  } else {
    journal.Write("no-command-line");
  }

  auto& device = platform::DefaultPlatform();
  // Held for the runtime's life, as the block that callers write into.
  std::optional<platform::SharedView> view;
  const auto mapping = device.sharedMemory.CreateOrOpen(kTaskMapping, kTaskMappingBytes);
  if (mapping) view = device.sharedMemory.MapView(*mapping);
  if (!view) journal.Write("no-task-mapping");

  const auto windowClass = text::FromUtf8(className).value_or(u"");
  journal.Write("window " + standin::EscapeWord(windowClass));
  const bool hosted = device.windows.HostWindow(windowClass, [&](platform::Delivery delivery,
                                                                  const platform::WindowMessage& message) {
    standin::JournalMessage entry{delivery == platform::Delivery::Sent, message.number, message.wParam, message.lParam,
                                  std::nullopt};
    platform::HandlerAnswer answer;
    if (message.number == kManageTask) {
      entry.taskName = view ? ReadTaskName(*view) : u"";
      answer.result = view ? tasks.Handle(message.wParam, *entry.taskName) : 0;
    }
    answer.closeWindow = message.number == kCloseWindow;
    journal.Write(standin::MessageLine(entry));
    return answer;
  });
  if (!hosted) journal.Write("window-failed");
  if (view) device.sharedMemory.Unmap(*view);
  if (mapping) device.sharedMemory.Close(*mapping);
  journal.Write("end");
  return hosted ? 0 : 1;
}
