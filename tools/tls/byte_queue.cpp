#include "byte_queue.h"

#include <algorithm>

namespace marvox::tls {

void ByteQueue::Append(std::span<const std::uint8_t> bytes) {
  Compact();
  bytes_.insert(bytes_.end(), bytes.begin(), bytes.end());
}

std::span<std::uint8_t> ByteQueue::Room(std::size_t count) {
  Compact();
  const auto end = bytes_.size();
  bytes_.resize(end + count);
  room_ = count;
  return {bytes_.data() + end, count};
}

void ByteQueue::Fill(std::size_t filled) {
  bytes_.resize(bytes_.size() - room_ + std::min(filled, room_));
  room_ = 0;
}

void ByteQueue::Take(std::size_t count) {
  Fill(0);
  taken_ += std::min(count, Size());
  if (taken_ == bytes_.size()) {
    bytes_.clear();
    taken_ = 0;
  }
}

void ByteQueue::Compact() {
  Fill(0);
  bytes_.erase(bytes_.begin(), bytes_.begin() + static_cast<std::ptrdiff_t>(taken_));
  taken_ = 0;
}

}  // namespace marvox::tls
