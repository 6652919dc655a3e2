#pragma once
#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

// The framed protocol between desktop clients and the device service
// (docs/protocol.md): every message is a frame of a 4-byte little-endian
// length, a kind byte and a body.
namespace marvox::protocol {

using Bytes = std::vector<std::uint8_t>;

// The protocol's versions: 1 in plain text (a service started with --plain),
// 2 inside TLS.
inline constexpr std::uint16_t kPlainVersion = 1;
inline constexpr std::uint16_t kTlsVersion = 2;
inline constexpr std::array<std::uint8_t, 4> kMagic = {'M', 'V', 'X', 'R'};
inline constexpr std::uint16_t kDefaultPort = 9870;
inline constexpr std::size_t kHeaderBytes = 4;
// The service's default limit on a frame's length (kind and body).
inline constexpr std::uint32_t kDefaultMaxFrame = 1u << 20;
inline constexpr std::size_t kMaxNameBytes = 64;
inline constexpr std::size_t kMaxTokenBytes = 256;
// The longest message of an error frame that clients take.
inline constexpr std::size_t kMaxErrorMessageBytes = 1024;
// The length of the longest hello frame: kind, magic, version and token.
inline constexpr std::uint32_t kMaxHelloFrame = 1 + kMagic.size() + 2 + kMaxTokenBytes;

enum class FrameKind : std::uint8_t { Hello = 1, Welcome = 2, Call = 3, Reply = 4, Error = 5 };

enum class ErrorCode : std::uint16_t {
  MalformedFrame = 1,
  UnsupportedVersion = 2,
  AuthenticationFailed = 3,
  UnknownCall = 4,
  FrameTooLarge = 5,
  NameTooLong = 6,
  IdleTimeout = 7,
  CallUnavailable = 8,
  ServiceBusy = 9,
  ShuttingDown = 10,
  CallFailed = 11,
  ContractBroken = 12,
};

// Whether the service ends the connection after sending this error: every
// error does except a call it did not run, could not finish or could not
// answer, whose frame was sound.
bool EndsConnection(ErrorCode code);

// The error in words, for logs and clients; also for codes this side does not know.
std::string Describe(ErrorCode code);

struct Frame {
  std::uint8_t kind = 0;
  Bytes body;
};

// Length of the frame that follows a header (kind and body).
std::uint32_t FrameLength(std::span<const std::uint8_t, kHeaderBytes> header);

// Whole frames, header included.
Bytes EncodeFrame(FrameKind kind, std::span<const std::uint8_t> body);
Bytes EncodeHello(std::string_view token, std::uint16_t version = kPlainVersion);
Bytes EncodeWelcome(std::uint16_t version);
Bytes EncodeCall(std::string_view name, std::span<const std::uint8_t> request);
Bytes EncodeReply(std::span<const std::uint8_t> reply);
Bytes EncodeError(ErrorCode code, std::string_view message);

struct Hello {
  std::uint16_t version = 0;
  std::string token;
};
// Nothing when the body is not a hello: too short, without the magic, or with
// a token longer than kMaxTokenBytes.
std::optional<Hello> DecodeHello(std::span<const std::uint8_t> body);

struct Call {
  std::string name;
  Bytes request;
};
// A call, or the error that refuses its frame: a name longer than
// kMaxNameBytes, or a body that ends inside the name.
std::variant<Call, ErrorCode> DecodeCall(std::span<const std::uint8_t> body);

std::optional<std::uint16_t> DecodeWelcome(std::span<const std::uint8_t> body);

struct Error {
  ErrorCode code{};
  std::string message;
};
std::optional<Error> DecodeError(std::span<const std::uint8_t> body);

}  // namespace marvox::protocol
