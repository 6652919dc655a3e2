#include "byte_queue.h"

#include <algorithm>
#include <cstring>

namespace marvox::tls {

void ByteQueue::Reserve(std::size_t count) {
  room_ = 0;
  if (end_ + count <= storage_.size()) return;
  if (begin_ > 0) {
    std::memmove(storage_.data(), storage_.data() + begin_, Size());
    end_ -= begin_;
    begin_ = 0;
  }
  if (end_ + count > storage_.size()) storage_.resize(std::max(end_ + count, storage_.size() * 2));
}

void ByteQueue::Append(std::span<const std::uint8_t> bytes) {
  Reserve(bytes.size());
  if (!bytes.empty()) std::memcpy(storage_.data() + end_, bytes.data(), bytes.size());
  end_ += bytes.size();
}

std::span<std::uint8_t> ByteQueue::Room(std::size_t count) {
  Reserve(count);
  room_ = count;
  return {storage_.data() + end_, count};
}

void ByteQueue::Fill(std::size_t filled) {
  end_ += std::min(filled, room_);
  room_ = 0;
}

void ByteQueue::Take(std::size_t count) {
  room_ = 0;
  begin_ += std::min(count, Size());
  if (begin_ == end_) begin_ = end_ = 0;
}

}  // namespace marvox::tls
