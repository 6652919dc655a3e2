#include "service_client.h"

#include <algorithm>
#include <array>

#include "marvox/wire/constants.h"

namespace marvox::client {
namespace {

constexpr std::uint32_t kWelcomeBody = 2;
// An error frame's code and message.
constexpr std::uint32_t kLongestErrorBody = 2 + protocol::kMaxErrorMessageBytes;

}  // namespace

ServiceClient::ServiceClient(std::chrono::milliseconds timeout) : timeout_(timeout) {}

ServiceClient::ServiceClient(const std::string& host, std::uint16_t port, const ClientCredentials& credentials,
                             std::chrono::milliseconds timeout)
    : ServiceClient(timeout) {
  Connect(host, port, credentials);
}

void ServiceClient::Begin(const std::optional<Deadline>& deadline) {
  stream_.SetDeadline(deadline ? *deadline : Deadline::After(timeout_));
}

void ServiceClient::Connect(const std::string& host, std::uint16_t port, const ClientCredentials& credentials,
                            const std::optional<Deadline>& deadline) {
  Begin(deadline);
  std::optional<tls::ClientConfiguration> pinned;
  if (credentials.pin) {
    auto settings = tls::ClientConfiguration::Make(*credentials.pin);
    if (!settings.made) throw ClientFailure("the token file's certificate line cannot be used: " + settings.problem);
    pinned = std::move(settings.made);
  }
  stream_.Connect(host, port);
  if (pinned) {
    tls_.emplace(stream_, *pinned);
    tls_->Handshake();
  }
  const auto spoken = credentials.pin ? protocol::kTlsVersion : protocol::kPlainVersion;
  WriteAll(protocol::EncodeHello(credentials.token, spoken));
  const auto answer = ReadFrame(kWelcomeBody, "a welcome");
  const auto version = protocol::DecodeWelcome(answer.body);
  if (answer.kind != static_cast<std::uint8_t>(protocol::FrameKind::Welcome) || !version)
    throw ClientFailure("the device service at " + stream_.peer() + " did not welcome this client");
  if (*version != spoken)
    throw ClientFailure("the device service at " + stream_.peer() + " welcomed this client in protocol version " +
                        std::to_string(*version) + "; this client speaks version " + std::to_string(spoken));
}

void ServiceClient::WriteAll(std::span<const std::uint8_t> bytes) {
  if (tls_) tls_->WriteAll(bytes);
  else stream_.WriteAll(bytes);
}

void ServiceClient::ReadExact(std::span<std::uint8_t> into) {
  if (tls_) tls_->ReadExact(into);
  else stream_.ReadExact(into);
}

protocol::Bytes ServiceClient::Call(std::string_view name, std::span<const std::uint8_t> request,
                                    const std::optional<Deadline>& deadline) {
  Begin(deadline);
  WriteAll(protocol::EncodeCall(name, request));
  const auto longest = wire::LongestReplyOf(name);
  auto answer = ReadFrame(longest, "a reply of " + std::string(name) + " (at most " + std::to_string(longest) +
                                       " bytes)");
  if (answer.kind != static_cast<std::uint8_t>(protocol::FrameKind::Reply))
    throw ClientFailure("the device service sent a frame of kind " + std::to_string(answer.kind) + " for a reply");
  if (answer.body.size() > longest)
    throw ClientFailure("the device service at " + stream_.peer() + " sent a reply of " +
                        std::to_string(answer.body.size()) + " bytes, longer than any of " + std::string(name) +
                        " (at most " + std::to_string(longest) + " bytes)");
  return std::move(answer.body);
}

protocol::Frame ServiceClient::ReadFrame(std::uint32_t longestBody, const std::string& expected) {
  std::array<std::uint8_t, protocol::kHeaderBytes> header{};
  ReadExact(header);
  const auto length = protocol::FrameLength(header);
  if (length == 0 || length - 1 > std::max(longestBody, kLongestErrorBody))
    throw ClientFailure("the device service at " + stream_.peer() + " announced a frame of " +
                        std::to_string(length) + " bytes where it owed " + expected + ": refused unread");
  protocol::Bytes body(length);
  ReadExact(body);
  protocol::Frame frame{body[0], protocol::Bytes(body.begin() + 1, body.end())};
  if (frame.kind == static_cast<std::uint8_t>(protocol::FrameKind::Error)) {
    const auto refusal = protocol::DecodeError(frame.body);
    if (!refusal) throw ClientFailure("the device service sent a malformed error frame");
    throw ClientFailure("the device service refused: " + protocol::Describe(refusal->code) +
                            (refusal->message.empty() || refusal->message == protocol::Describe(refusal->code)
                                 ? std::string()
                                 : " (" + refusal->message + ")"),
                        FailureKind::Refused, {}, refusal->code);
  }
  return frame;
}

}  // namespace marvox::client
