#pragma once
#include <condition_variable>
#include <functional>
#include <map>
#include <mutex>
#include <thread>
#include <vector>

namespace marvox::service {

// A thread for every open connection, which reads its frames, runs its calls
// and answers them in turn, so that a call that waits on the runtime holds up
// no other connection. Finished threads are joined as new ones start, and
// all of them at the end.
class ConnectionThreads {
public:
  ~ConnectionThreads() { JoinAll(); }
  void Start(std::function<void()> work);
  void JoinAll();

private:
  void JoinFinished(std::unique_lock<std::mutex>& held);

  std::mutex lock_;
  std::condition_variable ended_;
  std::map<std::thread::id, std::thread> running_;
  std::vector<std::thread> finished_;
};

}  // namespace marvox::service
