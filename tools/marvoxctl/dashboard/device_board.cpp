#include "device_board.h"

#include <algorithm>

namespace marvox::client {
namespace {

// What a refresh asks each device, over one connection.
std::vector<Plan> RefreshPlans() {
  std::vector<Plan> plans;
  for (const auto command : {Command::RuntimeStatus, Command::DeviceInfo, Command::DeviceLocale, Command::DeviceVersion})
    plans.push_back(MakePlan(command, {}));
  return plans;
}

std::string Text(const nlohmann::json& data, const char* name) {
  return data.contains(name) && data[name].is_string() ? data[name].get<std::string>() : std::string();
}

}  // namespace

DeviceBoard::DeviceBoard(std::vector<InventoryDevice> devices, std::chrono::milliseconds keep, std::size_t parallel,
                         std::chrono::milliseconds timeout)
    : devices_(std::move(devices)), keep_(keep), timeout_(timeout), plans_(RefreshPlans()), states_(devices_.size()) {
  parallel = std::max<std::size_t>(parallel, 1);
  doubtful_.count = std::max<std::size_t>(parallel / 2, 1);
  trusted_.count = std::max<std::size_t>(parallel - parallel / 2, 1);
  supervisor_ = std::thread([this] { Supervise(); });
}

DeviceBoard::~DeviceBoard() {
  {
    const std::lock_guard lock(mutex_);
    stopping_ = true;
  }
  changed_.notify_all();
  assigned_.notify_all();
  supervisor_.join();
  for (auto& worker : workers_) worker.join();
}

bool DeviceBoard::LastAskFailed(const State& state) {
  return state.asked && state.status != Status::Done && state.status != Status::Negative;
}

void DeviceBoard::Supervise() {
  std::unique_lock lock(mutex_);
  while (!stopping_) {
    const auto now = Clock::now();
    TakeLateAsks(now);
    Assign(trusted_, Place::Trusted, now);
    Assign(doubtful_, Place::Doubtful, now);
    for (; idle_ < assignments_.size(); ++idle_) workers_.emplace_back([this] { Work(); });
    if (GiveDue(lock, now)) continue;
    auto wake = std::optional<Clock::time_point>();
    const auto sooner = [&](Clock::time_point when) { wake = wake ? std::min(*wake, when) : when; };
    if (!trustedAsks_.empty()) sooner(states_[trustedAsks_.front()].askStarted + kLateAsk);
    for (const auto& waiter : waiters_) sooner(waiter.until);
    if (wake) {
      changed_.wait_until(lock, *wake);
    } else {
      changed_.wait(lock);
    }
  }
}

void DeviceBoard::TakeLateAsks(Clock::time_point now) {
  while (!trustedAsks_.empty() && now - states_[trustedAsks_.front()].askStarted >= kLateAsk) {
    states_[trustedAsks_.front()].place = Place::Doubtful;
    trustedAsks_.pop_front();
    --trusted_.busy;
    ++doubtful_.busy;
  }
}

void DeviceBoard::Assign(Places& places, Place place, Clock::time_point now) {
  while (!places.queue.empty() && places.busy < places.count) {
    const auto device = places.queue.front();
    places.queue.pop_front();
    ++places.busy;
    states_[device].place = place;
    states_[device].askStarted = now;
    if (place == Place::Trusted) trustedAsks_.push_back(device);
    assignments_.push_back(device);
    assigned_.notify_one();
  }
}

bool DeviceBoard::GiveDue(std::unique_lock<std::mutex>& lock, Clock::time_point now) {
  std::vector<Views> due;
  for (auto waiter = waiters_.begin(); waiter != waiters_.end();) {
    if (asking_ == 0 || waiter->until <= now) {
      due.push_back(std::move(waiter->give));
      waiter = waiters_.erase(waiter);
    } else {
      ++waiter;
    }
  }
  if (due.empty()) return false;
  auto views = nlohmann::json::array();
  for (std::size_t i = 0; i < devices_.size(); ++i) views.push_back(View(i, now));
  lock.unlock();
  for (const auto& give : due) give(views);
  lock.lock();
  return true;
}

void DeviceBoard::Work() {
  std::vector<const Plan*> plans;
  for (const auto& plan : plans_) plans.push_back(&plan);
  std::unique_lock lock(mutex_);
  for (;;) {
    assigned_.wait(lock, [this] { return stopping_ || !assignments_.empty(); });
    if (stopping_) return;
    const auto device = assignments_.front();
    assignments_.pop_front();
    --idle_;
    lock.unlock();
    const auto answers = AskDevice(devices_[device], plans, timeout_);
    lock.lock();
    auto& state = states_[device];
    if (state.place == Place::Trusted) {
      trustedAsks_.erase(std::find(trustedAsks_.begin(), trustedAsks_.end(), device));
      --trusted_.busy;
    } else {
      --doubtful_.busy;
    }
    state.place = Place::None;
    Take(state, answers, Clock::now());
    --asking_;
    ++idle_;
    changed_.notify_one();
  }
}

void DeviceBoard::Take(State& state, const std::vector<Answer>& answers, Clock::time_point now) const {
  state.asking = false;
  state.asked = now;
  const auto& status = answers[0];
  state.status = status.status;
  if (status.status != Status::Done && status.status != Status::Negative) {
    state.problem = status.words;
    return;
  }
  state.problem.clear();
  state.seen = now;
  state.running = status.status == Status::Done;
  state.runtime = status.words;
  const auto& info = answers[1];
  if (info.status == Status::Done) {
    state.processor = Text(info.json, "processor");
    state.operatingSystem = Text(info.json, "operatingSystem");
  }
  if (answers[2].status == Status::Done) state.locale = answers[2].words;
  if (answers[3].status == Status::Done) state.version = std::to_string(answers[3].json.value("version", 0));
}

void DeviceBoard::Refresh(std::chrono::milliseconds wait, Views give) {
  const std::lock_guard lock(mutex_);
  const auto now = Clock::now();
  for (std::size_t i = 0; i < states_.size(); ++i) {
    auto& state = states_[i];
    if (!state.asking && (!state.asked || state.stale || now - *state.asked >= keep_)) {
      state.asking = true;
      state.stale = false;  // an action from now on makes the answer stale again
      ++asking_;
      (LastAskFailed(state) ? doubtful_ : trusted_).queue.push_back(i);
    }
  }
  waiters_.push_back({now + wait, std::move(give)});
  changed_.notify_one();
}

nlohmann::json DeviceBoard::View(std::size_t device, Clock::time_point now) const {
  const auto& state = states_[device];
  const auto& inventory = devices_[device];
  const auto ago = [&](const std::optional<Clock::time_point>& when) -> nlohmann::json {
    if (!when) return nullptr;
    return std::chrono::duration<double>(now - *when).count();
  };
  const bool answered = state.asked && (state.status == Status::Done || state.status == Status::Negative);
  return {
      {"name", inventory.name},
      {"address", inventory.host + ":" + std::to_string(inventory.port)},
      {"tags", inventory.tags},
      {"state", !state.asked ? "not asked yet" : answered ? "reachable" : std::string(StatusName(state.status))},
      {"problem", state.problem},
      {"asking", state.asking},
      {"running", state.running ? nlohmann::json(*state.running) : nlohmann::json(nullptr)},
      {"runtime", state.runtime},
      {"processor", state.processor},
      {"operatingSystem", state.operatingSystem},
      {"locale", state.locale},
      {"version", state.version},
      {"seenSecondsAgo", ago(state.seen)},
  };
}

const InventoryDevice* DeviceBoard::Find(const std::string& name) const {
  const auto found =
      std::find_if(devices_.begin(), devices_.end(), [&](const InventoryDevice& device) { return device.name == name; });
  return found == devices_.end() ? nullptr : &*found;
}

void DeviceBoard::Forget(const std::string& name) {
  const std::lock_guard lock(mutex_);
  if (const auto* device = Find(name)) states_[static_cast<std::size_t>(device - devices_.data())].stale = true;
}

}  // namespace marvox::client
