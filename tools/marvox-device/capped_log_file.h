#pragma once
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <memory>
#include <streambuf>
#include <string>

namespace marvox::service {

// The service's log as a set of files of capped size, for a panel that runs
// for years: lines go to FILE; when FILE would pass its cap, it becomes
// FILE.1, FILE.1 becomes FILE.2 and so on, and the oldest is dropped. Whole
// lines only: a line is written when the stream is flushed (std::endl). A
// FILE that is no plain file (a terminal, a pipe, /dev/stderr) is written
// as it is and never moved.
class CappedLogFile final : public std::streambuf {
public:
  static constexpr std::uint64_t kDefaultCapBytes = 4u << 20;
  static constexpr unsigned kFiles = 4;

  // Appends to FILE as it is, making its folder when missing; nothing when
  // it cannot be opened.
  static std::unique_ptr<CappedLogFile> Open(const std::filesystem::path& file,
                                             std::uint64_t capBytes = kDefaultCapBytes);

protected:
  int_type overflow(int_type character) override;
  std::streamsize xsputn(const char_type* text, std::streamsize count) override;
  int sync() override;

private:
  CappedLogFile(std::filesystem::path file, std::uint64_t capBytes) : file_(std::move(file)), capBytes_(capBytes) {}
  bool Reopen();
  void Rotate();
  std::filesystem::path Older(unsigned age) const;

  std::filesystem::path file_;
  std::uint64_t capBytes_;
  std::ofstream out_;
  std::uint64_t size_ = 0;
  bool rotates_ = true;
  std::string pending_;
};

}  // namespace marvox::service
