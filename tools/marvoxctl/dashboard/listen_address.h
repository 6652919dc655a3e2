#pragma once
#include <cstdint>
#include <string>
#include <string_view>

// Where the dashboard listens, from --listen ADDRESS:PORT.
namespace marvox::client {

struct ListenAddress {
  std::string host;  // an IP address, as it is bound
  std::uint16_t port = 0;
  bool loopback = false;
};

// Throws UsageError for what is not ADDRESS:PORT ([ADDRESS]:PORT for IPv6;
// localhost is 127.0.0.1), for a wildcard address (the Host check needs the
// one address the page is reached at), and for an address that is not
// loopback unless insecure.
ListenAddress ParseListenAddress(std::string_view text, bool insecure);

// The authority of the page's URL and of the Host header a browser sends
// for it: 127.0.0.1:9880, [::1]:9880.
std::string Authority(const std::string& host, std::uint16_t port);

}  // namespace marvox::client
