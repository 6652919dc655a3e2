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
  const auto workers = std::min(devices_.size(), std::max<std::size_t>(parallel, 1));
  for (std::size_t i = 0; i < workers; ++i) workers_.emplace_back([this] { Work(); });
}

DeviceBoard::~DeviceBoard() {
  {
    const std::lock_guard lock(mutex_);
    stopping_ = true;
  }
  changed_.notify_all();
  for (auto& worker : workers_) worker.join();
}

void DeviceBoard::Work() {
  std::vector<const Plan*> plans;
  for (const auto& plan : plans_) plans.push_back(&plan);
  std::unique_lock lock(mutex_);
  for (;;) {
    changed_.wait(lock, [this] { return stopping_ || !queue_.empty(); });
    if (stopping_) return;
    const auto device = queue_.front();
    queue_.pop_front();
    lock.unlock();
    const auto answers = AskDevice(devices_[device], plans, timeout_);
    lock.lock();
    Take(states_[device], answers, Clock::now());
    changed_.notify_all();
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

nlohmann::json DeviceBoard::Refresh(std::chrono::milliseconds wait) {
  std::unique_lock lock(mutex_);
  const auto now = Clock::now();
  for (std::size_t i = 0; i < states_.size(); ++i) {
    auto& state = states_[i];
    if (!state.asking && (!state.asked || state.stale || now - *state.asked >= keep_)) {
      state.asking = true;
      state.stale = false;  // an action from now on makes the answer stale again
      queue_.push_back(i);
    }
  }
  changed_.notify_all();
  changed_.wait_until(lock, now + wait, [this] {
    return std::none_of(states_.begin(), states_.end(), [](const State& state) { return state.asking; });
  });
  auto views = nlohmann::json::array();
  const auto then = Clock::now();
  for (std::size_t i = 0; i < devices_.size(); ++i) views.push_back(View(i, then));
  return views;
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
