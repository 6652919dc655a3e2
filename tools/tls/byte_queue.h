#pragma once
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

namespace marvox::tls {

// Bytes that arrive at the back and leave from the front, such as a
// session's input and output. Its storage only grows, and room handed out
// is not cleared first: a connection that reads a record's room at a time
// pays for the bytes that came, not for the room.
class ByteQueue {
public:
  std::span<const std::uint8_t> Pending() const { return {storage_.data() + begin_, Size()}; }
  std::size_t Size() const { return end_ - begin_; }

  void Append(std::span<const std::uint8_t> bytes);
  // Room for up to count bytes at the back, of which Fill keeps the first
  // filled; any other change of the queue gives the room up.
  std::span<std::uint8_t> Room(std::size_t count);
  void Fill(std::size_t filled);
  // Removes count bytes (at most all) from the front.
  void Take(std::size_t count);

private:
  // Makes room for count bytes after the pending ones, moving them to the
  // front or growing the storage.
  void Reserve(std::size_t count);

  std::vector<std::uint8_t> storage_;
  std::size_t begin_ = 0, end_ = 0;  // the pending bytes
  std::size_t room_ = 0;             // after them, given out by Room and not yet filled
};

}  // namespace marvox::tls
