// marvox-rapi-tool: a stand-in for a desktop tool written for the platform's
// remote API. It loads rapi.dll by name (the copy beside it comes first),
// takes its functions by name and runs the steps it is given, one line of
// outcome per step, keeping count of every block that passes to and from
// the DLL.
//
//   init | init-ex | init-ex-wrong-size | await-init | event-state | uninit | errors
//   winsock                        whether anyone in the process has started Winsock
//   unload                         frees rapi.dll; only winsock and wait-for may follow
//   invoke DLL FUNCTION HEX        block mode; HEX "" hands over no block
//   invoke-stream DLL FUNCTION     stream mode
//   invoke-without-output DLL FUNCTION HEX   no place for the reply given
//   threads N ROUNDS DLL FUNCTION  N threads at once, each making ROUNDS calls
//   calls FOLDER                   the call table beside the tool, FOLDER for its files
//   wait-for FILE
//
// Exit status: 0 when every block kept the rules and every reply of
// "calls" and "threads" was right; 1 when not; 2 for a usage error; 3 when
// rapi.dll cannot be loaded.
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <iostream>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "block_ledger.h"
#include "bytes.h"
#include "call_table.h"
#include "marvox/desktop/events.h"
#include "marvox/desktop/local_heap.h"
#include "marvox/desktop/sockets.h"
#include "marvox/host_platform/host_modules.h"
#include "marvox/host_platform/host_processes.h"
#include "marvox/platform/platform.h"
#include "marvox/text/utf16.h"
#include "rapi_functions.h"

namespace marvox::desktoptool {
namespace {

using namespace std::chrono_literals;

std::string Hresult(std::int32_t result) {
  char text[16];
  std::snprintf(text, sizeof text, "0x%08X", static_cast<unsigned>(result));
  return text;
}

struct UsageError {
  std::string what;
};

// The steps that need no rapi.dll, which alone may follow its unloading.
const std::set<std::string> kStepsWithoutTheDll = {"winsock", "wait-for"};

class Tool {
public:
  // unload ends the watch and frees the library.
  Tool(const RapiFunctions& rapi, desktop::LocalHeapWatch& watch, std::function<void()> unload)
      : rapi_(rapi), ledger_(watch), unload_(std::move(unload)) {}
  ~Tool() {
    for (auto& init : inits_) desktop::CloseSystemHandle(init->ownEvent);
  }

  void Run(std::vector<std::string> steps) {
    std::size_t next = 0;
    const auto word = [&]() -> std::string {
      if (next >= steps.size()) throw UsageError{"a step lacks its words"};
      return steps[next++];
    };
    while (next < steps.size()) {
      const auto step = word();
      if (summaryAtUnload_ && !kStepsWithoutTheDll.contains(step)) throw UsageError{step + " after unload"};
      if (step == "init") Say("init: " + Outcome(rapi_.CeRapiInit()));
      else if (step == "init-ex") InitEx(sizeof(RapiInit));
      else if (step == "init-ex-wrong-size") InitEx(sizeof(RapiInit) + 4);
      else if (step == "await-init") AwaitInit();
      else if (step == "event-state") EventState();
      else if (step == "uninit") Say("uninit: " + Outcome(rapi_.CeRapiUninit()));
      else if (step == "unload") Unload();
      else if (step == "winsock") Say(std::string("winsock: ") + (desktop::SocketsStarted() ? "started" : "not started"));
      else if (step == "errors") {
        const auto connection = rapi_.CeRapiGetError();
        Say("errors: CeRapiGetError " + Hresult(connection) + ", CeGetLastError " + std::to_string(rapi_.CeGetLastError()));
      } else if (step == "invoke") {
        const auto dll = word(), function = word(), hex = word();
        const auto input = tools::ParseHex(hex);
        if (!input) throw UsageError{"not hex bytes: " + hex};
        Invoke(dll, function, *input, hex.empty());
      } else if (step == "invoke-without-output") {
        const auto dll = word(), function = word(), hex = word();
        const auto input = tools::ParseHex(hex);
        if (!input || input->empty()) throw UsageError{"not hex bytes: " + hex};
        InvokeWithoutOutput(dll, function, *input);
      } else if (step == "invoke-stream") {
        const auto dll = word(), function = word();
        InvokeStream(dll, function);
      } else if (step == "threads") {
        const auto threads = std::stoi(word()), rounds = std::stoi(word());
        const auto dll = word(), function = word();
        Threads(threads, rounds, dll, function);
      } else if (step == "calls") Calls(word());
      else if (step == "wait-for") WaitFor(word());
      else throw UsageError{"no step " + step};
    }
    Say(summaryAtUnload_ ? *summaryAtUnload_ : ledger_.Summary());
    for (const auto& breach : ledger_.breaches()) Say("breach: " + breach);
  }

  bool kept() { return ledger_.breaches().empty() && faults_ == 0; }

private:
  struct InitExRecord {
    RapiInit init{};
    desktop::SystemHandle ownEvent = nullptr;  // a handle of the tool's own, to look at after uninit
  };

  void Say(const std::string& line) {
    std::lock_guard guard(outputLock_);
    std::cout << line << std::endl;
  }

  void Breach(const std::string& what) {
    ++faults_;
    Say("breach: " + what);
  }

  std::string Outcome(std::int32_t result) {
    return Hresult(result) + ", last error " + std::to_string(rapi_.CeGetLastError());
  }

  // The count of blocks is taken first: the watch goes with the library.
  void Unload() {
    summaryAtUnload_ = ledger_.Summary();
    unload_();
  }

  void InitEx(std::uint32_t size) {
    auto record = std::make_unique<InitExRecord>();
    record->init.cbSize = size;
    const auto result = rapi_.CeRapiInitEx(&record->init);
    Say("init-ex: " + Outcome(result));
    if (result == 0) {
      record->ownEvent = desktop::DuplicateSystemHandle(record->init.heRapiInit);
      inits_.push_back(std::move(record));
    }
  }

  InitExRecord& LatestInitEx() {
    if (inits_.empty()) throw UsageError{"no init-ex before"};
    return *inits_.back();
  }

  void AwaitInit() {
    auto& latest = LatestInitEx();
    if (desktop::IsSignalled(latest.ownEvent, 60s)) Say("await-init: signalled, hrRapiInit " + Hresult(latest.init.hrRapiInit));
    else Say("await-init: not signalled");
  }

  void EventState() {
    const auto& latest = LatestInitEx();
    Say(std::string("event-state: ") + (desktop::IsHandleOf(latest.init.heRapiInit, latest.ownEvent) ? "open" : "closed"));
  }

  // Outputs are freed in turn with CeRapiFreeBuffer and with LocalFree.
  void Free(std::uint8_t* output) {
    if (!output) return;
    if (frees_++ % 2 == 0) {
      rapi_.CeRapiFreeBuffer(output);
      ledger_.AfterDllFree();
    } else {
      desktop::ProcessLocalHeap().Release(output);
      ledger_.AfterToolFree(output);
    }
  }

  // The reply, or nothing when the call failed; the line says which.
  std::optional<calltable::Bytes> Call(const std::string& step, const std::u16string& dll,
                                       const std::u16string& function, const calltable::Bytes& request, bool noBlock,
                                       std::int32_t& result, std::uint32_t& lastError) {
    std::uint8_t* input = nullptr;
    if (!noBlock) {
      input = desktop::ProcessLocalHeap().Allocate(request.size(), false);
      std::copy(request.begin(), request.end(), input);
    }
    // Values that the DLL must overwrite on every path.
    std::uint8_t* const untouched = reinterpret_cast<std::uint8_t*>(&result);
    std::uint32_t outputSize = 0xDEAD;
    std::uint8_t* output = untouched;
    result = rapi_.CeRapiInvoke(dll.c_str(), function.c_str(), static_cast<std::uint32_t>(request.size()), input,
                                &outputSize, &output, nullptr, 0);
    lastError = rapi_.CeGetLastError();
    if (output == untouched) {
      Breach(step + ": the output was left as it was");
      output = nullptr;
    }
    ledger_.AfterInvoke(step, input, output, outputSize);
    std::optional<calltable::Bytes> reply;
    if (result == 0) reply = calltable::Bytes(output, output + outputSize);
    else if (output || outputSize) Breach(step + ": a failed call left an output behind");
    Free(output);
    return reply;
  }

  void Invoke(const std::string& dll, const std::string& function, const calltable::Bytes& request, bool noBlock) {
    std::int32_t result = 0;
    std::uint32_t lastError = 0;
    const auto step = "invoke " + function;
    const auto reply = Call(step, *text::FromUtf8(dll), *text::FromUtf8(function), request, noBlock, result, lastError);
    Say(step + ": " + Hresult(result) + ", last error " + std::to_string(lastError) +
        (reply ? ", reply " + (reply->empty() ? std::string("none") : tools::FormatHex(*reply)) : std::string()));
  }

  void InvokeWithoutOutput(const std::string& dll, const std::string& function, const calltable::Bytes& request) {
    auto* input = desktop::ProcessLocalHeap().Allocate(request.size(), false);
    std::copy(request.begin(), request.end(), input);
    const auto result = rapi_.CeRapiInvoke(text::FromUtf8(dll)->c_str(), text::FromUtf8(function)->c_str(),
                                           static_cast<std::uint32_t>(request.size()), input, nullptr, nullptr,
                                           nullptr, 0);
    const auto step = "invoke-without-output " + function;
    ledger_.AfterInvoke(step, input, nullptr, 0);
    Say(step + ": " + Outcome(result));
  }

  void InvokeStream(const std::string& dll, const std::string& function) {
    void* stream = this;
    std::uint32_t outputSize = 0;
    std::uint8_t* output = nullptr;
    const auto result = rapi_.CeRapiInvoke(text::FromUtf8(dll)->c_str(), text::FromUtf8(function)->c_str(), 0, nullptr,
                                           &outputSize, &output, &stream, 0);
    Say("invoke-stream " + function + ": " + Outcome(result) + (stream ? ", a stream" : ", no stream"));
  }

  void Threads(int threads, int rounds, const std::string& dll, const std::string& function) {
    std::vector<std::thread> running;
    std::mutex lock;
    std::vector<calltable::Bytes> replies;
    int failed = 0;
    for (int i = 0; i < threads; ++i) {
      running.emplace_back([&] {
        for (int round = 0; round < rounds; ++round) {
          std::int32_t result = 0;
          std::uint32_t lastError = 0;
          const auto reply = Call("threads", *text::FromUtf8(dll), *text::FromUtf8(function), {}, true, result, lastError);
          std::lock_guard guard(lock);
          if (reply) replies.push_back(*reply);
          else ++failed;
        }
      });
    }
    for (auto& thread : running) thread.join();
    const auto alike = std::count(replies.begin(), replies.end(), replies.empty() ? calltable::Bytes{} : replies.front());
    if (failed || alike != threads * rounds) ++faults_;
    Say("threads: " + std::to_string(threads * rounds) + " calls, " + std::to_string(failed) + " failed, " +
        std::to_string(alike) + " replies alike");
  }

  void Calls(const std::string& folder) {
    const auto calls = calltable::ReadCallTable(calltable::CallTableBesideProgram(), *text::FromUtf8(folder),
                                                calltable::Device::Windows);
    std::size_t right = 0;
    for (const auto& call : calls) {
      std::int32_t result = 0;
      std::uint32_t lastError = 0;
      const auto reply = Call("call " + call.name, u"\\Windows\\marvoxremote.dll", text::FromAscii(call.call),
                              call.request, call.request.empty(), result, lastError);
      if (reply == call.reply) {
        ++right;
        continue;
      }
      ++faults_;
      Say("call " + call.name + ": " + Hresult(result) + ", last error " + std::to_string(lastError) + ", reply " +
          (reply ? tools::FormatHex(*reply) : std::string("none")) + " instead of " + tools::FormatHex(call.reply));
    }
    Say("calls: " + std::to_string(right) + " of " + std::to_string(calls.size()) + " replies as the table says");
  }

  void WaitFor(const std::string& file) {
    Say("waiting for " + file);
    const auto path = std::filesystem::path(*text::FromUtf8(file));
    const auto deadline = std::chrono::steady_clock::now() + 120s;
    while (!std::filesystem::exists(path) && std::chrono::steady_clock::now() < deadline)
      std::this_thread::sleep_for(20ms);
  }

  const RapiFunctions& rapi_;
  BlockLedger ledger_;
  std::function<void()> unload_;
  std::optional<std::string> summaryAtUnload_;  // once rapi.dll has been unloaded
  std::vector<std::unique_ptr<InitExRecord>> inits_;
  std::atomic<std::size_t> frees_ = 0;
  std::atomic<int> faults_ = 0;
  std::mutex outputLock_;
};

}  // namespace
}  // namespace marvox::desktoptool

int main(int argc, char** argv) {
  using namespace marvox;
  const auto library = platform::LoadHostLibrary("rapi.dll");
  const auto rapi = library ? desktoptool::FindRapiFunctions(library) : std::nullopt;
  if (!rapi) {
    std::cerr << "marvox-rapi-tool: cannot load rapi.dll with its functions\n";
    return 3;
  }
  auto watch = desktop::LocalHeapWatch::Attach(library);
  if (!watch) {
    std::cerr << "marvox-rapi-tool: cannot watch rapi.dll's local heap\n";
    return 3;
  }
  desktoptool::Tool tool(*rapi, *watch, [&] {
    watch.reset();
    platform::DefaultPlatform().libraries.Unload(library);
  });
  try {
    tool.Run(platform::ProgramArguments(argc, argv));
  } catch (const desktoptool::UsageError& error) {
    std::cerr << "marvox-rapi-tool: " << error.what << "\n";
    return 2;
  } catch (const std::exception& error) {
    std::cerr << "marvox-rapi-tool: " << error.what() << "\n";
    return 2;
  }
  return tool.kept() ? 0 : 1;
}
