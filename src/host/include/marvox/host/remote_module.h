#pragma once
#include <array>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "marvox/platform/platform.h"
#include "marvox/remote_calls.h"

// The module as its host sees it: loaded once by path, each remote call
// invoked by name exactly as the remote API service does it (the request in a
// local-heap block, the reply taken and released), with the ownership
// contract checked wherever the local heap keeps track of its blocks.
namespace marvox::host {

struct CallOutcome {
  std::int32_t result = 0;
  std::vector<std::uint8_t> reply;
  // Set when the reply block could not be read within its bounds (there is
  // none, it is no live block, or it holds fewer bytes than the module
  // says): then reply holds nothing of it.
  bool replyWithheld = false;
  // What the call did against the contract, in words; empty when nothing.
  std::vector<std::string> breaches;
};

class RemoteModule {
public:
  // Nothing when the library cannot be loaded.
  static std::unique_ptr<RemoteModule> Load(Platform& platform, const std::filesystem::path& path);
  ~RemoteModule();
  RemoteModule(const RemoteModule&) = delete;
  RemoteModule& operator=(const RemoteModule&) = delete;

  // Whether the module exports the call.
  bool Has(const RemoteCallInfo& call) const;

  // Invokes a call that the module exports (see Has).
  CallOutcome Invoke(const RemoteCallInfo& call, std::span<const std::uint8_t> request) const;

private:
  RemoteModule(Platform& platform, platform::ModuleHandle module);
  RemoteCallEntry* Entry(const RemoteCallInfo& call) const;

  Platform& platform_;
  platform::ModuleHandle module_;
  // Looked up once: a lookup of the system takes a lock that every call of
  // every connection would otherwise queue for.
  std::array<RemoteCallEntry*, kRemoteCalls.size()> entries_{};
};

// The module that comes with the running program (see ToolFile).
std::filesystem::path DefaultModulePath();

}  // namespace marvox::host
