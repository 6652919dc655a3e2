#include "silent_listener.h"

#include <asio.hpp>
#include <atomic>
#include <list>
#include <thread>

namespace marvox::testing {

struct SilentListener::State {
  asio::io_context io;
  asio::ip::tcp::acceptor acceptor{io, {asio::ip::address_v4::loopback(), 0}};
  std::list<asio::ip::tcp::socket> held;  // on the listener's thread
  std::atomic<std::size_t> taken = 0;
  std::thread thread;

  void Accept() {
    acceptor.async_accept([this](const asio::error_code& error, asio::ip::tcp::socket socket) {
      if (error) return;
      held.push_back(std::move(socket));
      ++taken;
      Accept();
    });
  }
};

SilentListener::SilentListener() : state_(std::make_unique<State>()) {
  state_->Accept();
  state_->thread = std::thread([state = state_.get()] { state->io.run(); });
}

// Under Wine closing the acceptor leaves its accept under way unended, and
// an io_context that still has it waits for it without end: the accept is
// cancelled, on the listener's thread, which then runs out of work.
SilentListener::~SilentListener() {
  asio::post(state_->io, [state = state_.get()] {
    asio::error_code ignored;
    state->acceptor.cancel(ignored);
    state->acceptor.close(ignored);
    state->held.clear();
  });
  state_->thread.join();
}

std::uint16_t SilentListener::port() const { return state_->acceptor.local_endpoint().port(); }

std::size_t SilentListener::taken() const { return state_->taken; }

}  // namespace marvox::testing
