#pragma once
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <nlohmann/json.hpp>

#include "fleet/device_answers.h"

// What the dashboard knows of each device: its state as last asked, kept
// for a while so that every open page shares one answer. Devices are asked
// only when a page refreshes (never on their own), a bounded number at once.
namespace marvox::client {

class DeviceBoard {
public:
  DeviceBoard(std::vector<InventoryDevice> devices, std::chrono::milliseconds keep, std::size_t parallel,
              std::chrono::milliseconds timeout);
  ~DeviceBoard();
  DeviceBoard(const DeviceBoard&) = delete;
  DeviceBoard& operator=(const DeviceBoard&) = delete;

  // Asks every device whose answers are older than the keeping time and
  // that is not being asked already, waits at most `wait` for the devices
  // being asked, and gives what the page shows of them all.
  nlohmann::json Refresh(std::chrono::milliseconds wait);

  // The device of that name; nothing for another.
  const InventoryDevice* Find(const std::string& name) const;
  // Its answers are asked again at the next refresh (after an action).
  void Forget(const std::string& name);

private:
  using Clock = std::chrono::steady_clock;
  struct State {
    bool asking = false;
    bool stale = false;  // asked again at the next refresh, however recent
    std::optional<Clock::time_point> asked, seen;  // when last asked; when last answered
    Status status = Status::Failed;                // of the last ask
    std::string problem;                           // why it was not answered
    std::optional<bool> running;
    std::string runtime, processor, operatingSystem, locale, version;
  };

  void Work();
  void Take(State& state, const std::vector<Answer>& answers, Clock::time_point now) const;
  nlohmann::json View(std::size_t device, Clock::time_point now) const;

  const std::vector<InventoryDevice> devices_;
  const std::chrono::milliseconds keep_, timeout_;
  const std::vector<Plan> plans_;

  std::mutex mutex_;
  std::condition_variable changed_;
  std::vector<State> states_;
  std::deque<std::size_t> queue_;
  bool stopping_ = false;
  std::vector<std::thread> workers_;
};

}  // namespace marvox::client
