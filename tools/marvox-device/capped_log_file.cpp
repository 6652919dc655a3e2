#include "capped_log_file.h"

#include "marvox/host_platform/owner_only_files.h"

namespace marvox::service {

std::unique_ptr<CappedLogFile> CappedLogFile::Open(const std::filesystem::path& file, std::uint64_t capBytes) {
  // At the first logon the folder of the token, beside which it goes, may not be there yet.
  platform::MakeOwnerOnlyFolders(file.parent_path());
  std::unique_ptr<CappedLogFile> log(new CappedLogFile(file, capBytes));
  if (!log->Reopen()) return nullptr;
  return log;
}

bool CappedLogFile::Reopen() {
  out_.close();
  out_.clear();
  // With --trace the log holds request bytes: only its user reads it.
  platform::CreateOwnerOnlyFile(file_);
  out_.open(file_, std::ios::binary | std::ios::app);
  std::error_code unknown;
  const auto size = std::filesystem::file_size(file_, unknown);
  size_ = unknown ? 0 : size;
  rotates_ = std::filesystem::is_regular_file(file_, unknown);
  return out_.is_open();
}

std::filesystem::path CappedLogFile::Older(unsigned age) const {
  return std::filesystem::path(file_).concat("." + std::to_string(age));
}

void CappedLogFile::Rotate() {
  out_.close();
  std::error_code ignored;
  std::filesystem::remove(Older(kFiles - 1), ignored);
  for (unsigned age = kFiles - 1; age > 1; --age) std::filesystem::rename(Older(age - 1), Older(age), ignored);
  std::filesystem::rename(file_, Older(1), ignored);
  Reopen();
}

CappedLogFile::int_type CappedLogFile::overflow(int_type character) {
  if (!traits_type::eq_int_type(character, traits_type::eof())) pending_ += traits_type::to_char_type(character);
  return traits_type::not_eof(character);
}

std::streamsize CappedLogFile::xsputn(const char_type* text, std::streamsize count) {
  pending_.append(text, static_cast<std::size_t>(count));
  return count;
}

int CappedLogFile::sync() {
  if (pending_.empty()) return 0;
  // A line longer than the cap still gets a file of its own.
  if (rotates_ && size_ > 0 && size_ + pending_.size() > capBytes_) Rotate();
  out_.write(pending_.data(), static_cast<std::streamsize>(pending_.size()));
  out_.flush();
  size_ += pending_.size();
  pending_.clear();
  return out_ ? 0 : -1;
}

}  // namespace marvox::service
