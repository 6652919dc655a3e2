#include "socket_stream.h"

#include "host_lookup.h"

namespace marvox::client {

SocketStream::SocketStream() : socket_(io_) {}

template <typename Operation>
asio::error_code SocketStream::Await(Operation operation, const char* doing) {
  asio::error_code error;
  bool finished = false;
  operation([&](const asio::error_code& result, auto&&...) {
    error = result;
    finished = true;
  });
  io_.restart();
  if (deadline_.at()) io_.run_until(*deadline_.at());
  else io_.run();
  if (finished && !cancelled_) return error;
  // Closing the socket ends the operation, whose handler then runs.
  asio::error_code ignored;
  socket_.close(ignored);
  io_.restart();
  io_.run();
  if (cancelled_) throw ClientFailure("the conversation with the device service was cancelled", FailureKind::Cancelled);
  throw ClientFailure("the exchange with the device service at " + peer_ + " timed out: it was not over " +
                          deadline_.Words() + ", while " + doing,
                      FailureKind::TimedOut);
}

void SocketStream::Connect(const std::string& host, std::uint16_t port) {
  peer_ = host + " port " + std::to_string(port);
  const auto endpoints = FindService(host, port, deadline_, cancelled_);
  const auto error = Await([&](auto handler) { asio::async_connect(socket_, endpoints, handler); }, "connecting");
  if (error)
    throw ClientFailure("cannot connect to the device service at " + peer_ + ": " + error.message() +
                            " (is it running?)",
                        FailureKind::Unreachable, error);
}

void SocketStream::Fail(const asio::error_code& error, const char* doing) {
  if (error == asio::error::eof)
    throw ClientFailure("the device service at " + peer_ + " closed the connection while " + doing,
                        FailureKind::Broken, error);
  throw ClientFailure("the connection to the device service at " + peer_ + " failed while " + doing + ": " +
                          error.message(),
                      FailureKind::Broken, error);
}

void SocketStream::WriteAll(std::span<const std::uint8_t> bytes) {
  const auto error =
      Await([&](auto handler) { asio::async_write(socket_, asio::buffer(bytes.data(), bytes.size()), handler); },
            "sending");
  if (error) Fail(error, "sending");
}

std::size_t SocketStream::ReadSome(std::span<std::uint8_t> into) {
  std::size_t got = 0;
  const auto error = Await(
      [&](auto handler) {
        socket_.async_read_some(asio::buffer(into.data(), into.size()),
                                [&got, handler](const asio::error_code& error, std::size_t read) {
                                  got = read;
                                  handler(error);
                                });
      },
      "waiting for its answer");
  if (error) Fail(error, "waiting for its answer");
  return got;
}

void SocketStream::ReadExact(std::span<std::uint8_t> into) {
  // Each read ends by the same deadline, however many the bytes take.
  while (!into.empty()) into = into.subspan(ReadSome(into));
}

void SocketStream::Cancel() {
  cancelled_ = true;
  // Ends a run under way; the next one stops at once.
  asio::post(io_, [this] { io_.stop(); });
}

bool SocketStream::StillOpen() {
  if (!socket_.is_open()) return false;
  asio::error_code error, ignored;
  socket_.non_blocking(true, error);
  std::uint8_t unasked = 0;
  if (!error) socket_.receive(asio::buffer(&unasked, 1), asio::socket_base::message_peek, error);
  socket_.non_blocking(false, ignored);
  return error == asio::error::would_block;
}

}  // namespace marvox::client
