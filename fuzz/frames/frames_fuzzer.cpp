// The protocol's frame decoding, fed whatever a peer may send: the bytes cut
// into frames as the service cuts its stream (a header, then as many bytes as
// it announces), and each body decoded as the kind it claims to be. Nothing
// may read past the input, and whatever decodes must encode back to exactly
// the bytes it came from.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <span>
#include <variant>

#include "frames.h"

namespace {

using namespace marvox::protocol;
using Input = std::span<const std::uint8_t>;

void Require(bool holds, const char* what) {
  if (holds) return;
  std::fprintf(stderr, "frames fuzzer: %s\n", what);
  std::abort();
}

bool Encodes(const Bytes& encoded, FrameKind kind, Input body) { return encoded == EncodeFrame(kind, body); }

void DecodeBody(std::uint8_t kind, Input body) {
  switch (static_cast<FrameKind>(kind)) {
    case FrameKind::Hello:
      if (const auto hello = DecodeHello(body)) {
        Require(hello->token.size() <= kMaxTokenBytes, "a hello decoded with a token over the limit");
        Require(Encodes(EncodeHello(hello->token, hello->version), FrameKind::Hello, body),
                "a hello does not encode back to its bytes");
      }
      return;
    case FrameKind::Call: {
      const auto call = DecodeCall(body);
      if (const auto* decoded = std::get_if<Call>(&call)) {
        Require(decoded->name.size() <= kMaxNameBytes, "a call decoded with a name over the limit");
        Require(Encodes(EncodeCall(decoded->name, decoded->request), FrameKind::Call, body),
                "a call does not encode back to its bytes");
      } else {
        const auto refusal = std::get<ErrorCode>(call);
        Require(refusal == ErrorCode::MalformedFrame || refusal == ErrorCode::NameTooLong,
                "a call frame was refused with an error that is not about its frame");
        Require(EndsConnection(refusal), "a malformed call frame leaves the connection open");
      }
      return;
    }
    case FrameKind::Welcome:
      if (const auto version = DecodeWelcome(body)) {
        Require(Encodes(EncodeWelcome(*version), FrameKind::Welcome, body), "a welcome does not encode back to its bytes");
      }
      return;
    case FrameKind::Error:
      if (const auto error = DecodeError(body)) {
        Require(Encodes(EncodeError(error->code, error->message), FrameKind::Error, body),
                "an error does not encode back to its bytes");
        Require(!Describe(error->code).empty(), "an error code without words");
      }
      return;
    case FrameKind::Reply:
      Require(Encodes(EncodeReply(body), FrameKind::Reply, body), "a reply does not encode back to its bytes");
      return;
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  Input rest(data, size);
  while (rest.size() >= kHeaderBytes) {
    const auto header = rest.first<kHeaderBytes>();
    const auto length = FrameLength(header);
    rest = rest.subspan(kHeaderBytes);
    // The service reads no further than a frame without its kind, or past
    // the bytes that have arrived.
    if (length == 0 || length > rest.size()) break;
    const auto kind = rest[0];
    const auto body = rest.subspan(1, length - 1);
    DecodeBody(kind, body);
    const auto whole = Input(header.data(), kHeaderBytes + length);
    Require(std::ranges::equal(EncodeFrame(static_cast<FrameKind>(kind), body), whole),
            "a frame does not encode back to its header and bytes");
    rest = rest.subspan(length);
  }
  return 0;
}
