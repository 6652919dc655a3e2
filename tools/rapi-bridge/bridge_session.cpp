#include "bridge_session.h"

#include <algorithm>

#include "client_credentials.h"
#include "marvox/host/service_token.h"
#include "marvox/text/utf16.h"

namespace marvox::bridge {
namespace {

constexpr Outcome kInvalidArguments = Win32Failure(kErrorInvalidParameter);
constexpr Outcome kOutOfMemory = Win32Failure(kErrorNotEnoughMemory);

// The function's name as the protocol carries it; nothing for a name that no
// remote call has (none, empty, not ASCII, too long to send).
std::optional<std::string> FunctionName(const char16_t* function) {
  if (!function || !*function) return std::nullopt;
  std::string name;
  for (; *function; ++function) {
    if (*function > 0x7F || name.size() == protocol::kMaxNameBytes) return std::nullopt;
    name += static_cast<char>(*function);
  }
  return name;
}

}  // namespace

BridgeSession::BridgeSession(platform::LocalHeap& heap, SettingsLoader loadSettings, Reporter report)
    : heap_(heap), loadSettings_(loadSettings), report_(report) {}

BridgeSession::~BridgeSession() {
  std::unique_lock held(lock_);
  if (connecting_) connecting_->Cancel();
  auto connector = std::move(connector_);
  held.unlock();
  if (connector.joinable()) connector.join();
}

std::optional<BridgeSettings> BridgeSession::LoadSettings() {
  auto loaded = loadSettings_();
  if (!loaded.settings) report_("rapi.dll: " + loaded.problem);
  return loaded.settings;
}

Outcome BridgeSession::Connect(const BridgeSettings& settings, client::ServiceClient& client,
                               const std::optional<client::Deadline>& deadline) {
  const auto tokenFile = settings.tokenFile.empty() ? host::DefaultServiceTokenFile() : settings.tokenFile;
  const auto credentials = client::ReadClientCredentials(tokenFile, settings.plain);
  // No token to show (or no pin to check) is as good as one refused.
  Outcome outcome = Win32Failure(kErrorAccessDenied);
  if (!credentials.credentials) {
    report_("rapi.dll: " + credentials.problem);
  } else {
    try {
      client.Connect(settings.host, settings.port, *credentials.credentials, deadline);
      outcome = kDone;
    } catch (const client::ClientFailure& failure) {
      report_(std::string("rapi.dll: ") + failure.what());
      outcome = FromFailure(failure);
    }
  }
  connectionResult_ = outcome.result;
  return outcome;
}

Outcome BridgeSession::Init() {
  std::unique_lock held(lock_);
  changed_.wait(held, [&] { return !busy_ && !connecting_; });
  if (!inits_.empty() && connection_) {
    inits_.push_back({});
    return kDone;
  }
  const auto settings = LoadSettings();
  if (!settings) return Win32Failure(kErrorBadConfiguration);
  busy_ = true;
  held.unlock();
  auto client = std::make_shared<client::ServiceClient>(settings->timeout);
  const auto outcome = Connect(*settings, *client);
  held.lock();
  busy_ = false;
  changed_.notify_all();
  if (!outcome.succeeded()) return outcome;
  connection_ = std::move(client);
  settings_ = settings;
  hadConnection_ = true;
  inits_.push_back({});
  return kDone;
}

Outcome BridgeSession::InitEx(std::unique_ptr<InitNotice> notice) {
  std::unique_lock held(lock_);
  if (connecting_) {
    inits_.push_back({std::move(notice), true});
    return kDone;
  }
  // A connecting in the foreground ends first.
  if (!connection_) changed_.wait(held, [&] { return !busy_ && !connecting_; });
  if (!inits_.empty() && connection_) {
    notice->Tell(kOk);
    inits_.push_back({std::move(notice), false});
    return kDone;
  }
  const auto settings = LoadSettings();
  if (!settings) return Win32Failure(kErrorBadConfiguration);
  settings_ = settings;
  connecting_ = std::make_shared<client::ServiceClient>(settings->timeout);
  inits_.push_back({std::move(notice), true});
  // The one before has ended: it let go of connecting_ on its way out.
  if (connector_.joinable()) connector_.join();
  connector_ = std::thread([this, client = connecting_, settings = *settings] { ConnectInBackground(client, settings); });
  return kDone;
}

void BridgeSession::ConnectInBackground(Client client, BridgeSettings settings) {
  const auto outcome = Connect(settings, *client);
  std::lock_guard guard(lock_);
  connecting_.reset();
  // With every init undone the connection is no one's.
  if (!inits_.empty()) {
    if (outcome.succeeded()) {
      connection_ = client;
      hadConnection_ = true;
    }
    for (auto& init : inits_) {
      if (!init.waiting) continue;
      init.notice->Tell(outcome.result);
      init.waiting = false;
    }
  }
  changed_.notify_all();
}

Outcome BridgeSession::Uninit() {
  std::unique_lock held(lock_);
  if (inits_.empty()) return kNothingToUndo;
  auto undone = std::move(inits_.back());
  inits_.pop_back();
  if (undone.waiting) undone.notice->Tell(kAbort);
  undone.notice.reset();
  if (!inits_.empty()) return kDone;
  if (connecting_) connecting_->Cancel();
  auto connector = std::move(connector_);
  held.unlock();
  if (connector.joinable()) connector.join();
  held.lock();
  // A call under way is answered first.
  changed_.wait(held, [&] { return !busy_; });
  if (inits_.empty()) {
    connection_.reset();
    hadConnection_ = false;
  }
  return kDone;
}

Outcome BridgeSession::Invoke(const InvokeRequest& request, std::uint32_t* replySize, std::uint8_t** reply) {
  if (replySize) *replySize = 0;
  if (reply) *reply = nullptr;
  // The input block is the bridge's from here on, whatever the outcome.
  std::vector<std::uint8_t> input;
  if (request.input) {
    input.assign(request.input, request.input + request.inputSize);
    heap_.Release(request.input);
  }
  std::unique_lock held(lock_);
  if (inits_.empty()) return kNotInitialised;
  if (request.streamMode) return kStreamModeAsked;
  if (!replySize || !reply || (!request.input && request.inputSize > 0)) return kInvalidArguments;
  const std::u16string_view dllPath = request.dllPath ? std::u16string_view(request.dllPath) : std::u16string_view();
  if (!settings_ || !NamesTheModule(dllPath, settings_->moduleNames)) return Win32Failure(kErrorFileNotFound);
  const auto function = FunctionName(request.function);
  if (!function) return Win32Failure(kErrorProcNotFound);

  changed_.wait(held, [&] { return !busy_ && !connecting_; });
  if (inits_.empty()) return kNotInitialised;
  busy_ = true;
  const auto settings = *settings_;
  const bool hadConnection = hadConnection_;
  auto client = connection_;
  held.unlock();
  std::vector<std::uint8_t> replyBytes;
  Client keep;
  auto outcome = Converse(std::move(client), settings, hadConnection, *function, input, replyBytes, keep);
  held.lock();
  busy_ = false;
  connection_ = std::move(keep);
  if (connection_) hadConnection_ = true;
  changed_.notify_all();
  held.unlock();
  if (!outcome.succeeded()) return outcome;
  return Settle(replyBytes, replySize, reply);
}

Outcome BridgeSession::Converse(Client client, const BridgeSettings& settings, bool hadConnection,
                                const std::string& function, const std::vector<std::uint8_t>& request,
                                std::vector<std::uint8_t>& reply, Client& keep) {
  // One deadline for the whole exchange: a connection made again, the call and its reply.
  const auto deadline = client::Deadline::After(settings.timeout);
  // The service ends a connection that stays silent; it is made again before the call.
  if (client && !client->StillOpen()) client.reset();
  bool fresh = false;
  for (;;) {
    if (!client) {
      auto made = std::make_shared<client::ServiceClient>(settings.timeout);
      const auto connected = Connect(settings, *made, deadline);
      if (!connected.succeeded()) {
        // A lost connection that cannot be made again; a token refused says so itself.
        if (hadConnection && connected.lastError != kErrorAccessDenied) return Win32Failure(kErrorConnectionAborted);
        return connected;
      }
      client = std::move(made);
      fresh = true;
    }
    try {
      reply = client->Call(function, request, deadline);
      connectionResult_ = kOk;
      keep = std::move(client);
      return kDone;
    } catch (const client::ClientFailure& failure) {
      // Ended for silence before the call was read: the call has not run.
      if (!fresh && failure.refusal == protocol::ErrorCode::IdleTimeout) {
        client.reset();
        continue;
      }
      const auto outcome = FromFailure(failure);
      const bool stillServes = failure.refusal && !protocol::EndsConnection(*failure.refusal);
      if (stillServes) keep = std::move(client);
      connectionResult_ = stillServes && outcome.lastError == kErrorProcNotFound ? kOk : outcome.result;
      return outcome;
    }
  }
}

Outcome BridgeSession::Settle(std::vector<std::uint8_t>& reply, std::uint32_t* replySize, std::uint8_t** replyBlock) {
  if (reply.empty()) return kDone;
  auto* block = heap_.Allocate(reply.size(), false);
  if (!block) return kOutOfMemory;
  std::copy(reply.begin(), reply.end(), block);
  *replyBlock = block;
  *replySize = static_cast<std::uint32_t>(reply.size());
  return kDone;
}

}  // namespace marvox::bridge
