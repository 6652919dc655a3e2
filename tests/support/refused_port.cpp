#include "refused_port.h"

#include <asio.hpp>

namespace marvox::testing {

struct RefusedPort::State {
  asio::io_context io;
  asio::ip::tcp::acceptor held{io};
};

// Without the option to reuse the address, which would let a listener
// share the port.
RefusedPort::RefusedPort() : state_(std::make_unique<State>()) {
  state_->held.open(asio::ip::tcp::v4());
  state_->held.bind({asio::ip::address_v4::loopback(), 0});
}

RefusedPort::~RefusedPort() = default;

std::uint16_t RefusedPort::port() const { return state_->held.local_endpoint().port(); }

}  // namespace marvox::testing
