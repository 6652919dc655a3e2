#pragma once
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "bridge_settings.h"
#include "marvox/platform/heap.h"
#include "outcomes.h"
#include "service_client.h"

namespace marvox::bridge {

// What a CeRapiInitEx caller learns once its connection has been made or has
// failed: the result in its RAPIINIT, and its event signalled. The notice
// holds the event until the init is undone.
class InitNotice {
public:
  virtual ~InitNotice() = default;
  virtual void Tell(std::int32_t result) = 0;
};

// One CeRapiInvoke in block or stream mode, as the tool hands it over.
struct InvokeRequest {
  const char16_t* dllPath = nullptr;
  const char16_t* function = nullptr;
  std::uint32_t inputSize = 0;
  // A block of the local heap, which the session releases on every path.
  std::uint8_t* input = nullptr;
  bool streamMode = false;
};

// The bridge's state in one process, shared by the tool's threads: the
// inits not yet undone, the one connection to the device service, and the
// connecting of a CeRapiInitEx in the background. Calls take turns on the
// connection.
class BridgeSession {
public:
  using SettingsLoader = SettingsOutcome (*)();
  // Why a connection could not be made, in words, for whoever diagnoses it.
  using Reporter = void (*)(std::string_view line);
  BridgeSession(platform::LocalHeap& heap, SettingsLoader loadSettings, Reporter report);
  // Cancels a connecting under way and waits for it.
  ~BridgeSession();
  BridgeSession(const BridgeSession&) = delete;
  BridgeSession& operator=(const BridgeSession&) = delete;

  // Connects unless connected, and counts the init.
  Outcome Init();
  // Counts the init at once and connects in the background unless
  // connected; notice is told how that ended (at once when connected).
  Outcome InitEx(std::unique_ptr<InitNotice> notice);
  // Undoes the latest init: one still connecting is told E_ABORT; the last
  // one cancels the connecting and closes the connection.
  Outcome Uninit();
  // One remote call; on failure the reply is null and 0 bytes long.
  Outcome Invoke(const InvokeRequest& request, std::uint32_t* replySize, std::uint8_t** reply);
  // The HRESULT of the connection's last failure; S_OK once it served again.
  std::int32_t ConnectionResult() const { return connectionResult_; }

private:
  struct InitRecord {
    std::unique_ptr<InitNotice> notice;  // of a CeRapiInitEx
    bool waiting = false;                // its connecting has not ended
  };
  using Client = std::shared_ptr<client::ServiceClient>;

  // The settings of a new connection; reported when unusable.
  std::optional<BridgeSettings> LoadSettings();
  // Reads the token and connects client, by the deadline (by default, the
  // settings' timeout from now); fills connectionResult_.
  Outcome Connect(const BridgeSettings& settings, client::ServiceClient& client,
                  const std::optional<client::Deadline>& deadline = std::nullopt);
  void ConnectInBackground(Client client, BridgeSettings settings);
  // The call on the connection, made again once where the service has ended
  // it for silence; keep is the connection afterwards (null when lost).
  Outcome Converse(Client client, const BridgeSettings& settings, bool hadConnection, const std::string& function,
                   const std::vector<std::uint8_t>& request, std::vector<std::uint8_t>& reply, Client& keep);
  Outcome Settle(std::vector<std::uint8_t>& reply, std::uint32_t* replySize, std::uint8_t** replyBlock);

  platform::LocalHeap& heap_;
  SettingsLoader loadSettings_;
  Reporter report_;
  std::atomic<std::int32_t> connectionResult_{kOk};

  std::mutex lock_;
  std::condition_variable changed_;
  std::vector<InitRecord> inits_;
  std::optional<BridgeSettings> settings_;
  Client connection_;
  Client connecting_;  // of the background connecting, while it runs
  std::thread connector_;
  bool busy_ = false;           // a call, or a connecting in the foreground, is under way
  bool hadConnection_ = false;  // since the inits began: a connection lost is then made again
};

}  // namespace marvox::bridge
