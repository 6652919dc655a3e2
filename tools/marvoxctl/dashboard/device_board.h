#pragma once
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <nlohmann/json.hpp>

#include "fleet/device_answers.h"

// What the dashboard knows of each device: its state as last asked, kept
// for a while so that every open page shares one answer. Devices are asked
// only when a page refreshes (never on their own), by workers of the
// board's: half the places (one at least) for devices whose last ask
// failed, the others for the rest; and an ask that has gone on for as long
// as a refresh waits counts as failing from then on, its place given to the
// next device. So devices that sit on their calls, or addresses where
// nothing answers, hold up only each other, never a device that answers.
namespace marvox::client {

// An ask that has not ended after this long is taken as failing.
inline constexpr std::chrono::milliseconds kLateAsk{2000};

class DeviceBoard {
public:
  using Views = std::function<void(nlohmann::json)>;

  // parallel: the places of each kind together (devices asked at once,
  // but for asks that came late).
  DeviceBoard(std::vector<InventoryDevice> devices, std::chrono::milliseconds keep, std::size_t parallel,
              std::chrono::milliseconds timeout);
  // Waits for the asks under way.
  ~DeviceBoard();
  DeviceBoard(const DeviceBoard&) = delete;
  DeviceBoard& operator=(const DeviceBoard&) = delete;

  // Asks every device whose answers are older than the keeping time and
  // that is not being asked already, and gives what the page shows of them
  // all once no device is being asked, or `wait` has passed: on the board's
  // own thread.
  void Refresh(std::chrono::milliseconds wait, Views give);

  // The device of that name; nothing for another.
  const InventoryDevice* Find(const std::string& name) const;
  // Its answers are asked again at the next refresh (after an action).
  void Forget(const std::string& name);

private:
  using Clock = std::chrono::steady_clock;
  enum class Place { None, Trusted, Doubtful };  // of an ask under way
  struct State {
    bool asking = false;  // queued, or under way
    bool stale = false;   // asked again at the next refresh, however recent
    Place place = Place::None;
    Clock::time_point askStarted;
    std::optional<Clock::time_point> asked, seen;  // when last asked; when last answered
    Status status = Status::Failed;                // of the last ask
    std::string problem;                           // why it was not answered
    std::optional<bool> running;
    std::string runtime, processor, operatingSystem, locale, version;
  };
  struct Waiter {
    Clock::time_point until;
    Views give;
  };
  struct Places {
    std::deque<std::size_t> queue;  // devices waiting for a place of this kind
    std::size_t busy = 0, count = 0;
  };

  void Supervise();
  void Work();
  void TakeLateAsks(Clock::time_point now);
  void Assign(Places& places, Place place, Clock::time_point now);
  // Gives the waiters that are due their views; false when none was due.
  bool GiveDue(std::unique_lock<std::mutex>& lock, Clock::time_point now);
  void Take(State& state, const std::vector<Answer>& answers, Clock::time_point now) const;
  nlohmann::json View(std::size_t device, Clock::time_point now) const;
  static bool LastAskFailed(const State& state);

  const std::vector<InventoryDevice> devices_;
  const std::chrono::milliseconds keep_, timeout_;
  const std::vector<Plan> plans_;

  std::mutex mutex_;
  std::condition_variable changed_, assigned_;
  std::vector<State> states_;
  Places trusted_, doubtful_;
  std::deque<std::size_t> trustedAsks_;  // trusted asks under way, oldest first
  std::deque<std::size_t> assignments_;  // devices given to the next idle worker
  std::size_t asking_ = 0, idle_ = 0;
  std::vector<Waiter> waiters_;
  bool stopping_ = false;
  std::vector<std::thread> workers_;
  std::thread supervisor_;
};

}  // namespace marvox::client
