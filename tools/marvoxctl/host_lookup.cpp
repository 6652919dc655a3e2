#include "host_lookup.h"

#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>

#include "client_failure.h"

namespace marvox::client {
namespace {

using Endpoints = std::vector<asio::ip::tcp::endpoint>;

// Shared by the waiter and the lookup's thread, which may outlive it.
struct Lookup {
  std::mutex mutex;
  std::condition_variable done;
  bool finished = false;
  asio::error_code error;
  Endpoints endpoints;
};

// How often a waiter looks whether it was cancelled.
constexpr auto kCancelCheck = std::chrono::milliseconds(50);

}  // namespace

Endpoints FindService(const std::string& host, std::uint16_t port, const Deadline& deadline,
                      const std::atomic<bool>& cancelled) {
  asio::error_code error;
  const auto address = asio::ip::make_address(host, error);
  if (!error) return {{address, port}};

  auto lookup = std::make_shared<Lookup>();
  try {
    std::thread([lookup, host, port] {
      asio::io_context io;
      asio::ip::tcp::resolver resolver(io);
      asio::error_code error;
      const auto results = resolver.resolve(host, std::to_string(port), asio::ip::resolver_base::numeric_service, error);
      Endpoints endpoints;
      for (const auto& result : results) endpoints.push_back(result.endpoint());
      const std::lock_guard lock(lookup->mutex);
      lookup->error = error;
      lookup->endpoints = std::move(endpoints);
      lookup->finished = true;
      lookup->done.notify_all();
    }).detach();
  } catch (const std::system_error& failure) {
    throw ClientFailure("cannot look up the device service's host " + host + ": " + failure.what(),
                        FailureKind::Unreachable, failure.code());
  }
  std::unique_lock lock(lookup->mutex);
  for (;;) {
    auto until = Deadline::Clock::now() + kCancelCheck;
    if (deadline.at()) until = std::min(until, *deadline.at());
    if (lookup->done.wait_until(lock, until, [&] { return lookup->finished; })) break;
    if (cancelled) throw ClientFailure("the conversation with the device service was cancelled", FailureKind::Cancelled);
    if (deadline.at() && Deadline::Clock::now() >= *deadline.at())
      throw ClientFailure("looking up the device service's host " + host + " timed out: no address " +
                              deadline.Words(),
                          FailureKind::TimedOut);
  }
  if (lookup->error || lookup->endpoints.empty())
    throw ClientFailure("cannot find the device service's host " + host + ": " +
                            (lookup->error ? lookup->error.message() : std::string("it has no address")),
                        FailureKind::Unreachable, lookup->error);
  return lookup->endpoints;
}

}  // namespace marvox::client
