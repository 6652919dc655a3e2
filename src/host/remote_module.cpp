#include "marvox/host/remote_module.h"

#include <algorithm>

#include "marvox/host/tool_files.h"
#include "marvox/host_platform/host_modules.h"
#include "marvox/text/utf16.h"

namespace marvox::host {
namespace {

// What the ledger knew of the request block before the call.
struct RequestBlock {
  std::uint8_t* bytes;
  std::optional<platform::HeapLedger::LiveBlock> entry;
  std::vector<std::uint8_t> original;
};

// Whether the request block is still the live block the call was handed.
bool StillLive(const platform::HeapLedger& ledger, const RequestBlock& request) {
  const auto entry = ledger.Find(request.bytes);
  return entry && request.entry && entry->serial == request.entry->serial;
}

void CheckRequest(const platform::HeapLedger& ledger, const RemoteCallInfo& call, const RequestBlock& request,
                  std::uint64_t strayBefore, std::vector<std::string>& breaches) {
  const bool stillLive = StillLive(ledger, request);
  const auto strayReleases = ledger.StrayReleasesOnThisThread() - strayBefore;
  if (call.takesRequest) {
    if (stillLive) breaches.push_back("the request block was not released");
    if (strayReleases > 0) breaches.push_back("a block was released that was not live (released twice?)");
    return;
  }
  if (!stillLive) breaches.push_back("a call without a request released the block it was given");
  else if (!std::equal(request.original.begin(), request.original.end(), request.bytes))
    breaches.push_back("a call without a request changed the block it was given");
  if (strayReleases > 0) breaches.push_back("a block was released that was not live");
}

// Whether the reply may be read: a live block of at least the stated size.
bool CheckReply(const platform::HeapLedger& ledger, const RequestBlock& request, std::uint8_t* reply,
                std::uint32_t replySize, std::vector<std::string>& breaches) {
  if (!reply) {
    breaches.push_back("no reply block was handed back");
    return false;
  }
  const auto entry = ledger.Find(reply);
  if (!entry) {
    breaches.push_back("the reply is not a live local-heap block");
    return false;
  }
  if (entry->size != replySize) {
    breaches.push_back("the reply block holds " + std::to_string(entry->size) + " bytes, but the reply size says " +
                       std::to_string(replySize));
  }
  if (reply == request.bytes && request.entry && entry->serial == request.entry->serial)
    breaches.push_back("the request block was handed back as the reply");
  return entry->size >= replySize;
}

}  // namespace

std::unique_ptr<RemoteModule> RemoteModule::Load(Platform& platform, const std::filesystem::path& path) {
  const auto module = platform::LoadHostLibrary(path);
  if (!module) return nullptr;
  return std::unique_ptr<RemoteModule>(new RemoteModule(platform, module));
}

RemoteModule::RemoteModule(Platform& platform, platform::ModuleHandle module) : platform_(platform), module_(module) {
  for (std::size_t i = 0; i < kRemoteCalls.size(); ++i) {
    entries_[i] = reinterpret_cast<RemoteCallEntry*>(
        platform_.libraries.FindExport(module_, text::FromAscii(kRemoteCalls[i].name)));
  }
}

RemoteModule::~RemoteModule() { platform_.libraries.Unload(module_); }

RemoteCallEntry* RemoteModule::Entry(const RemoteCallInfo& call) const {
  const auto* known = FindRemoteCall(call.name);
  return known ? entries_[static_cast<std::size_t>(known - kRemoteCalls.data())] : nullptr;
}

bool RemoteModule::Has(const RemoteCallInfo& call) const { return Entry(call) != nullptr; }

CallOutcome RemoteModule::Invoke(const RemoteCallInfo& call, std::span<const std::uint8_t> request) const {
  CallOutcome outcome;
  const auto* ledger = platform_.heap.Ledger();
  RequestBlock block{platform_.heap.Allocate(request.size(), false), std::nullopt,
                     std::vector<std::uint8_t>(request.begin(), request.end())};
  if (!block.bytes) {
    outcome.breaches.push_back("the service could not allocate the request block");
    return outcome;
  }
  std::copy(request.begin(), request.end(), block.bytes);
  if (ledger) block.entry = ledger->Find(block.bytes);
  const auto strayBefore = ledger ? ledger->StrayReleasesOnThisThread() : 0;

  std::uint32_t replySize = 0;
  std::uint8_t* reply = nullptr;
  outcome.result = Entry(call)(static_cast<std::uint32_t>(request.size()), block.bytes, &replySize, &reply, nullptr);

  if (outcome.result != 0) outcome.breaches.push_back("the call returned " + std::to_string(outcome.result));
  bool replyReadable = reply != nullptr;
  if (ledger) {
    CheckRequest(*ledger, call, block, strayBefore, outcome.breaches);
    replyReadable = CheckReply(*ledger, block, reply, replySize, outcome.breaches);
  }
  // Without a ledger the request is released as the contract has it: by the
  // calls that take one, by the service otherwise. With one, the service
  // releases whatever the call left live of it, unless it came back as the
  // reply, and never a block that the call released already.
  const bool requestLeft = (ledger ? StillLive(*ledger, block) : !call.takesRequest) && block.bytes != reply;
  if (requestLeft) platform_.heap.Release(block.bytes);
  outcome.replyWithheld = !replyReadable;
  if (replyReadable) outcome.reply.assign(reply, reply + replySize);
  if (reply && (!ledger || ledger->Find(reply))) platform_.heap.Release(reply);
  return outcome;
}

std::filesystem::path DefaultModulePath() { return ToolFile(platform::SharedLibraryFileName("marvoxremote")); }

}  // namespace marvox::host
