#pragma once
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

namespace marvox::tls {

// Bytes that arrive at the back and leave from the front, such as a
// session's input and output.
class ByteQueue {
public:
  std::span<const std::uint8_t> Pending() const { return {bytes_.data() + taken_, Size()}; }
  std::size_t Size() const { return bytes_.size() - room_ - taken_; }

  void Append(std::span<const std::uint8_t> bytes);
  // Room for up to count bytes at the back, of which Fill keeps the first
  // filled; any other change of the queue gives the room up.
  std::span<std::uint8_t> Room(std::size_t count);
  void Fill(std::size_t filled);
  // Removes count bytes (at most all) from the front.
  void Take(std::size_t count);

private:
  // Gives up the room and the bytes taken from the front before the queue grows.
  void Compact();

  std::vector<std::uint8_t> bytes_;
  std::size_t taken_ = 0;  // from the front, not yet given back
  std::size_t room_ = 0;   // at the back, given out by Room and not yet filled
};

}  // namespace marvox::tls
