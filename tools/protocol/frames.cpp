#include "frames.h"

#include <algorithm>

#include "marvox/text/little_endian.h"

namespace marvox::protocol {
namespace {

Bytes Join(std::initializer_list<std::span<const std::uint8_t>> parts) {
  Bytes joined;
  for (const auto part : parts) joined.insert(joined.end(), part.begin(), part.end());
  return joined;
}

std::span<const std::uint8_t> AsBytes(std::string_view text) {
  return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

}  // namespace

bool EndsConnection(ErrorCode code) {
  return code != ErrorCode::UnknownCall && code != ErrorCode::CallUnavailable && code != ErrorCode::CallFailed &&
         code != ErrorCode::ContractBroken;
}

std::string Describe(ErrorCode code) {
  switch (code) {
    case ErrorCode::MalformedFrame: return "the frame is malformed";
    case ErrorCode::UnsupportedVersion: return "the protocol version is not supported";
    case ErrorCode::AuthenticationFailed: return "the token was refused";
    case ErrorCode::UnknownCall: return "the name is not one of the module's remote calls";
    case ErrorCode::FrameTooLarge: return "the frame is larger than the service accepts";
    case ErrorCode::NameTooLong: return "the call name is too long";
    case ErrorCode::IdleTimeout: return "the connection stayed silent too long";
    case ErrorCode::CallUnavailable: return "the loaded module does not export the call";
    case ErrorCode::ServiceBusy: return "the service has as many connections as it takes";
    case ErrorCode::ShuttingDown: return "the service is shutting down";
    case ErrorCode::CallFailed: return "the service could not carry the call through";
    case ErrorCode::ContractBroken: return "the module broke the call contract; its reply is withheld";
  }
  return "protocol error " + std::to_string(static_cast<unsigned>(code));
}

std::uint32_t FrameLength(std::span<const std::uint8_t, kHeaderBytes> header) {
  return text::ReadLe32(header.data());
}

Bytes EncodeFrame(FrameKind kind, std::span<const std::uint8_t> body) {
  const auto length = static_cast<std::uint32_t>(body.size() + 1);
  Bytes frame;
  frame.reserve(kHeaderBytes + length);
  text::AppendLe32(frame, length);
  frame.push_back(static_cast<std::uint8_t>(kind));
  frame.insert(frame.end(), body.begin(), body.end());
  return frame;
}

Bytes EncodeHello(std::string_view token, std::uint16_t version) {
  Bytes versionBytes;
  text::AppendLe16(versionBytes, version);
  return EncodeFrame(FrameKind::Hello, Join({kMagic, versionBytes, AsBytes(token)}));
}

Bytes EncodeWelcome(std::uint16_t version) {
  Bytes body;
  text::AppendLe16(body, version);
  return EncodeFrame(FrameKind::Welcome, body);
}

Bytes EncodeCall(std::string_view name, std::span<const std::uint8_t> request) {
  const std::uint8_t nameLength = static_cast<std::uint8_t>(std::min<std::size_t>(name.size(), 255));
  const std::uint8_t lengthByte[] = {nameLength};
  return EncodeFrame(FrameKind::Call, Join({lengthByte, AsBytes(name.substr(0, nameLength)), request}));
}

Bytes EncodeReply(std::span<const std::uint8_t> reply) { return EncodeFrame(FrameKind::Reply, reply); }

Bytes EncodeError(ErrorCode code, std::string_view message) {
  Bytes codeBytes;
  text::AppendLe16(codeBytes, static_cast<std::uint16_t>(code));
  return EncodeFrame(FrameKind::Error, Join({codeBytes, AsBytes(message)}));
}

std::optional<Hello> DecodeHello(std::span<const std::uint8_t> body) {
  if (body.size() < kMagic.size() + 2 || !std::equal(kMagic.begin(), kMagic.end(), body.begin())) return std::nullopt;
  const auto token = body.subspan(kMagic.size() + 2);
  if (token.size() > kMaxTokenBytes) return std::nullopt;
  return Hello{text::ReadLe16(body.data() + kMagic.size()), std::string(token.begin(), token.end())};
}

std::variant<Call, ErrorCode> DecodeCall(std::span<const std::uint8_t> body) {
  if (body.empty()) return ErrorCode::MalformedFrame;
  const std::size_t nameLength = body[0];
  if (nameLength > kMaxNameBytes) return ErrorCode::NameTooLong;
  if (body.size() < 1 + nameLength) return ErrorCode::MalformedFrame;
  const auto name = body.subspan(1, nameLength);
  const auto request = body.subspan(1 + nameLength);
  return Call{std::string(name.begin(), name.end()), Bytes(request.begin(), request.end())};
}

std::optional<std::uint16_t> DecodeWelcome(std::span<const std::uint8_t> body) {
  if (body.size() != 2) return std::nullopt;
  return text::ReadLe16(body.data());
}

std::optional<Error> DecodeError(std::span<const std::uint8_t> body) {
  if (body.size() < 2) return std::nullopt;
  const auto message = body.subspan(2);
  return Error{static_cast<ErrorCode>(text::ReadLe16(body.data())), std::string(message.begin(), message.end())};
}

}  // namespace marvox::protocol
