#include "service_client.h"

#include <cstdio>

namespace marvox::client {
namespace {

// Replies of the module are small; a frame far larger is no reply of it.
constexpr std::uint32_t kMaxReplyFrame = 16u << 20;

}  // namespace

// Starts operation with a handler that notes its outcome, and runs it to its
// end or the timeout.
template <typename Operation>
asio::error_code ServiceClient::Await(Operation operation, const std::string& doing) {
  asio::error_code error;
  bool finished = false;
  operation([&](const asio::error_code& result, auto&&...) {
    error = result;
    finished = true;
  });
  Finish(finished, doing);
  return error;
}

ServiceClient::ServiceClient(const std::string& host, std::uint16_t port, std::string_view token,
                             std::chrono::milliseconds timeout)
    : ServiceClient(timeout) {
  Connect(host, port, token);
}

ServiceClient::ServiceClient(std::chrono::milliseconds timeout) : socket_(io_), timeout_(timeout) {}

void ServiceClient::Connect(const std::string& host, std::uint16_t port, std::string_view token) {
  service_ = host + " port " + std::to_string(port);
  asio::error_code error;
  asio::ip::tcp::resolver resolver(io_);
  const auto endpoints = resolver.resolve(host, std::to_string(port), error);
  if (error)
    throw ClientFailure("cannot find the device service's host " + host + ": " + error.message(),
                        FailureKind::Unreachable, error);
  error = Await([&](auto handler) { asio::async_connect(socket_, endpoints, handler); }, "connecting");
  if (error)
    throw ClientFailure("cannot connect to the device service at " + service_ + ": " + error.message() +
                            " (is it running?)",
                        FailureKind::Unreachable, error);
  Write(protocol::EncodeHello(token));
  const auto answer = ReadFrame();
  if (answer.kind != static_cast<std::uint8_t>(protocol::FrameKind::Welcome) || !protocol::DecodeWelcome(answer.body))
    throw ClientFailure("the device service at " + service_ + " did not welcome this client");
}

void ServiceClient::Cancel() {
  asio::post(io_, [this] {
    cancelled_ = true;
    io_.stop();
  });
}

bool ServiceClient::StillOpen() {
  if (!socket_.is_open()) return false;
  asio::error_code error, ignored;
  socket_.non_blocking(true, error);
  std::uint8_t unasked = 0;
  if (!error) socket_.receive(asio::buffer(&unasked, 1), asio::socket_base::message_peek, error);
  socket_.non_blocking(false, ignored);
  return error == asio::error::would_block;
}

protocol::Bytes ServiceClient::Call(std::string_view name, std::span<const std::uint8_t> request) {
  Write(protocol::EncodeCall(name, request));
  auto answer = ReadFrame();
  if (answer.kind != static_cast<std::uint8_t>(protocol::FrameKind::Reply))
    throw ClientFailure("the device service sent a frame of kind " + std::to_string(answer.kind) + " for a reply");
  return std::move(answer.body);
}

void ServiceClient::Finish(const bool& finished, const std::string& doing) {
  io_.restart();
  if (timeout_.count() > 0) io_.run_for(timeout_);
  else io_.run();
  if (finished && !cancelled_) return;
  asio::error_code ignored;
  socket_.close(ignored);
  io_.restart();
  io_.run();
  if (cancelled_) throw ClientFailure("the conversation with the device service was cancelled", FailureKind::Cancelled);
  char seconds[32];
  std::snprintf(seconds, sizeof seconds, "%.1f s", std::chrono::duration<double>(timeout_).count());
  throw ClientFailure("the device service at " + service_ + " did not answer within " + seconds + " while " + doing,
                      FailureKind::TimedOut);
}

void ServiceClient::Write(const protocol::Bytes& frame) {
  const auto error = Await([&](auto handler) { asio::async_write(socket_, asio::buffer(frame), handler); }, "sending");
  if (error)
    throw ClientFailure("the device service at " + service_ + " went away: " + error.message(), FailureKind::Broken,
                        error);
}

// An error frame from the service becomes a failure in its words.
protocol::Frame ServiceClient::ReadFrame() {
  std::array<std::uint8_t, protocol::kHeaderBytes> header{};
  protocol::Frame frame;
  auto error =
      Await([&](auto handler) { asio::async_read(socket_, asio::buffer(header), handler); }, "waiting for its answer");
  const auto length = error ? 0 : protocol::FrameLength(header);
  if (!error && (length == 0 || length > kMaxReplyFrame))
    throw ClientFailure("the device service sent a frame of " + std::to_string(length) + " bytes");
  if (!error) {
    std::vector<std::uint8_t> body(length);
    error = Await([&](auto handler) { asio::async_read(socket_, asio::buffer(body), handler); }, "taking its answer");
    frame.kind = body[0];
    frame.body.assign(body.begin() + 1, body.end());
  }
  if (error == asio::error::eof)
    throw ClientFailure("the device service at " + service_ + " closed the connection", FailureKind::Broken, error);
  if (error)
    throw ClientFailure("the connection to the device service at " + service_ + " failed: " + error.message(),
                        FailureKind::Broken, error);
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
