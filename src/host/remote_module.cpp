#include "marvox/host/remote_module.h"

#include <algorithm>

#include "marvox/host/tool_files.h"
#include "marvox/platform/host_modules.h"
#include "marvox/text/utf16.h"

namespace marvox::host {
namespace {

// What the ledger knew of the request block before the call.
struct RequestBlock {
  std::uint8_t* bytes;
  std::optional<platform::HeapLedger::LiveBlock> entry;
  std::vector<std::uint8_t> original;
};

void CheckRequest(const platform::HeapLedger& ledger, const RemoteCallInfo& call, const RequestBlock& request,
                  std::uint64_t strayBefore, std::vector<std::string>& breaches) {
  const auto after = ledger.Find(request.bytes);
  const bool stillLive = after && request.entry && after->serial == request.entry->serial;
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

void CheckReply(const platform::HeapLedger& ledger, const RequestBlock& request, std::uint8_t* reply,
                std::uint32_t replySize, std::vector<std::string>& breaches) {
  if (!reply) {
    breaches.push_back("no reply block was handed back");
    return;
  }
  const auto entry = ledger.Find(reply);
  if (!entry) {
    breaches.push_back("the reply is not a live local-heap block");
  } else if (entry->size != replySize) {
    breaches.push_back("the reply block holds " + std::to_string(entry->size) + " bytes, but the reply size says " +
                       std::to_string(replySize));
  }
  if (reply == request.bytes && request.entry && entry && entry->serial == request.entry->serial)
    breaches.push_back("the request block was handed back as the reply");
}

}  // namespace

std::unique_ptr<RemoteModule> RemoteModule::Load(Platform& platform, const std::filesystem::path& path) {
  const auto module = platform::LoadHostLibrary(path);
  if (!module) return nullptr;
  return std::unique_ptr<RemoteModule>(new RemoteModule(platform, module));
}

RemoteModule::RemoteModule(Platform& platform, platform::ModuleHandle module) : platform_(platform), module_(module) {}

RemoteModule::~RemoteModule() { platform_.libraries.Unload(module_); }

RemoteCallEntry* RemoteModule::Entry(const RemoteCallInfo& call) const {
  return reinterpret_cast<RemoteCallEntry*>(platform_.libraries.FindExport(module_, text::FromAscii(call.name)));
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
  if (ledger) {
    CheckRequest(*ledger, call, block, strayBefore, outcome.breaches);
    CheckReply(*ledger, block, reply, replySize, outcome.breaches);
  }
  // The service owns a request that the call does not take; a call that
  // released it anyway is reported above, and not released twice.
  if (!call.takesRequest && (!ledger || (block.entry && ledger->Find(block.bytes) &&
                                         ledger->Find(block.bytes)->serial == block.entry->serial))) {
    platform_.heap.Release(block.bytes);
  }
  if (reply) {
    outcome.reply.assign(reply, reply + replySize);
    if (!ledger || ledger->Find(reply)) platform_.heap.Release(reply);
  }
  return outcome;
}

std::filesystem::path DefaultModulePath() { return ToolFile(platform::SharedLibraryFileName("marvoxremote")); }

}  // namespace marvox::host
