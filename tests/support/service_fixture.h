#pragma once
#include <memory>

#include "frame_socket.h"
#include "service_process.h"
#include "stand_in_runtime.h"

namespace marvox::testing {

// How the clients of a test reach the service: inside TLS (the service's
// default) or in plain text (serve --plain).
enum class Link { Tls, Plain };

inline const std::vector<Link> kLinks = {Link::Tls, Link::Plain};
inline std::string LinkName(Link link) { return link == Link::Tls ? "Tls" : "Plain"; }
// The service's arguments for the link.
inline std::vector<std::string> LinkArguments(Link link) {
  return link == Link::Plain ? std::vector<std::string>{"--plain"} : std::vector<std::string>{};
}

// A fresh device and the device service on it for every test, with the
// stand-in runtimes a test installs ended afterwards.
class ServiceTest : public RuntimeTest {
protected:
  void TearDown() override {
    service_.reset();
    RuntimeTest::TearDown();
  }

  ServiceProcess& StartService(std::vector<std::string> arguments = {}, const ServiceBuild& build = ThisServiceBuild()) {
    service_ = std::make_unique<ServiceProcess>(HostPath(ScratchPath(u"service")), std::move(arguments), build);
    return *service_;
  }
  ServiceProcess& service() { return *service_; }
  bool serviceStarted() const { return service_ && service_->started(); }

  // A connection that has shown the right token.
  std::unique_ptr<FrameSocket> Authenticated() {
    auto socket = service_->Connect();
    EXPECT_TRUE(socket->Hello(service_->token()));
    return socket;
  }

  // A new client is still served in full.
  void ExpectServiceAnswers() {
    const auto reply = Authenticated()->Call("CeGetDLLVersion");
    EXPECT_EQ(reply, (protocol::Bytes{10, 0, 0, 0})) << service_->Log();
  }

private:
  std::unique_ptr<ServiceProcess> service_;
};

}  // namespace marvox::testing
