#include "listen_address.h"

#include <charconv>

#include <asio/ip/address.hpp>

#include "requests.h"

namespace marvox::client {

ListenAddress ParseListenAddress(std::string_view text, bool insecure) {
  const auto usage = [&](const std::string& why) {
    return UsageError("--listen " + std::string(text) + ": " + why);
  };
  const auto colon = text.rfind(':');
  if (colon == std::string_view::npos) throw usage("give ADDRESS:PORT, such as 127.0.0.1:9880");
  auto host = text.substr(0, colon);
  const auto portText = text.substr(colon + 1);
  if (host.size() >= 2 && host.front() == '[' && host.back() == ']') host = host.substr(1, host.size() - 2);
  if (host == "localhost") host = "127.0.0.1";

  unsigned port = 0;
  const auto [end, error] = std::from_chars(portText.data(), portText.data() + portText.size(), port);
  if (portText.empty() || error != std::errc() || end != portText.data() + portText.size() || port > 65535)
    throw usage("the port must be a number from 0 (any free one) to 65535");
  asio::error_code invalid;
  const auto address = asio::ip::make_address(std::string(host), invalid);
  if (invalid) throw usage("the address must be an IP address, such as 127.0.0.1 or [::1]");
  if (address.is_unspecified())
    throw usage("a wildcard address answers under any name, which the page's Host check cannot tell apart; give the "
                "one address the page is to be reached at");
  if (!address.is_loopback() && !insecure)
    throw usage("not a loopback address: anyone who reaches it could try the page over plain HTTP; reach the "
                "dashboard through an SSH tunnel instead, or give --insecure-listen");
  return {address.to_string(), static_cast<std::uint16_t>(port), address.is_loopback()};
}

std::string Authority(const std::string& host, std::uint16_t port) {
  const bool v6 = host.find(':') != std::string::npos;
  return (v6 ? "[" + host + "]" : host) + ":" + std::to_string(port);
}

}  // namespace marvox::client
