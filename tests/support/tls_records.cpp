#include "tls_records.h"

namespace marvox::testing {
namespace {

constexpr std::size_t kRecordHeader = 5;
constexpr std::size_t kHandshakeHeader = 4;
constexpr std::uint8_t kServerKeyExchange = 12;
constexpr std::uint8_t kNamedCurve = 3;

struct Record {
  std::uint8_t type;
  std::span<const std::uint8_t> body;
};

std::vector<Record> Records(std::span<const std::uint8_t> stream) {
  std::vector<Record> records;
  while (stream.size() >= kRecordHeader) {
    const std::size_t length = (std::size_t{stream[3]} << 8) | stream[4];
    if (stream.size() < kRecordHeader + length) break;
    records.push_back({stream[0], stream.subspan(kRecordHeader, length)});
    stream = stream.subspan(kRecordHeader + length);
  }
  return records;
}

}  // namespace

std::vector<std::uint8_t> RecordTypes(std::span<const std::uint8_t> stream) {
  std::vector<std::uint8_t> types;
  for (const auto& record : Records(stream)) types.push_back(record.type);
  return types;
}

std::optional<std::uint16_t> ServerKeyExchangeGroup(std::span<const std::uint8_t> serverStream) {
  // Handshake messages may span records: the plaintext ones are joined first.
  std::vector<std::uint8_t> messages;
  for (const auto& record : Records(serverStream)) {
    if (record.type == kChangeCipherSpecRecord) break;
    if (record.type == kHandshakeRecord) messages.insert(messages.end(), record.body.begin(), record.body.end());
  }
  std::span<const std::uint8_t> rest(messages);
  while (rest.size() >= kHandshakeHeader) {
    const std::size_t length = (std::size_t{rest[1]} << 16) | (std::size_t{rest[2]} << 8) | rest[3];
    if (rest.size() < kHandshakeHeader + length) break;
    const auto body = rest.subspan(kHandshakeHeader, length);
    if (rest[0] == kServerKeyExchange && body.size() >= 3 && body[0] == kNamedCurve) {
      return static_cast<std::uint16_t>((body[1] << 8) | body[2]);
    }
    rest = rest.subspan(kHandshakeHeader + length);
  }
  return std::nullopt;
}

}  // namespace marvox::testing
