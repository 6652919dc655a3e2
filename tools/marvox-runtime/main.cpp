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
#include "marvox/host_platform/owner_only_files.h"
#include "marvox/platform/platform.h"
#include "marvox/text/utf16.h"
#include "marvox/wire/constants.h"
#include "task_table.h"

namespace {

namespace fs = std::filesystem;
using namespace marvox;

class JournalFile {
public:
  explicit JournalFile(const fs::path& path) {
    platform::CreateOwnerOnlyFile(path);
    out_.open(path, std::ios::binary | std::ios::app);
  }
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
  const auto units = text::FromUtf16Le({view.bytes, std::min<std::size_t>(view.size, wire::kTaskMappingBytes)},
                                      text::OddLastByte::Dropped);
  return std::u16string(text::UpToFirstZero(units));
}

}  // namespace

int main(int argc, char** argv) {
  CLI::App app{"marvox-runtime: stand-in for the operator-panel runtime"};
  app.allow_windows_style_options(false);  // a "/start:" command line is no option
  std::string className = text::ToUtf8(wire::kRuntimeWindowClass).value_or("");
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
    if (line.starts_with(wire::kStartTaskCommand)) {
      const auto task = line.substr(wire::kStartTaskCommand.size());
      tasks.Start(task);
      journal.Write("task-started " + standin::EscapeWord(task));
    }
  } else {
    journal.Write("no-command-line");
  }

  auto& device = platform::DefaultPlatform();
  // Held for the runtime's life, as the block that callers write into.
  std::optional<platform::SharedView> view;
  const auto mapping = device.sharedMemory.CreateOrOpen(wire::kTaskMappingName, wire::kTaskMappingBytes);
  if (mapping) view = device.sharedMemory.MapView(*mapping);
  if (!view) journal.Write("no-task-mapping");

  const auto windowClass = text::FromUtf8(className).value_or(u"");
  journal.Write("window " + standin::EscapeWord(windowClass));
  const bool hosted = device.windows.HostWindow(windowClass, [&](platform::Delivery delivery,
                                                                  const platform::WindowMessage& message) {
    standin::JournalMessage entry{delivery == platform::Delivery::Sent, message.number, message.wParam, message.lParam,
                                  std::nullopt};
    platform::HandlerAnswer answer;
    if (message.number == wire::MSG_MANAGE_TASK) {
      entry.taskName = view ? ReadTaskName(*view) : u"";
      answer.result = view ? tasks.Handle(message.wParam, *entry.taskName) : 0;
    }
    answer.closeWindow = message.number == wire::MSG_CLOSE_WINDOW;
    journal.Write(standin::MessageLine(entry));
    return answer;
  });
  if (!hosted) journal.Write("window-failed");
  if (view) device.sharedMemory.Unmap(*view);
  if (mapping) device.sharedMemory.Close(*mapping);
  journal.Write("end");
  return hosted ? 0 : 1;
}
