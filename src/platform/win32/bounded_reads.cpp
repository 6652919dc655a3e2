#include "opened_file.h"

namespace marvox::win32 {

OpenedFile::OpenedFile(const std::filesystem::path& file, bool refuseLinks) {
  using platform::FileReading;
  // Backup semantics open a folder too, which is then refused for what it is.
  const DWORD flags = FILE_FLAG_BACKUP_SEMANTICS | (refuseLinks ? FILE_FLAG_OPEN_REPARSE_POINT : 0);
  handle_ = CreateFileW(file.c_str(), GENERIC_READ | READ_CONTROL, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                        nullptr, OPEN_EXISTING, flags, nullptr);
  if (handle_ == INVALID_HANDLE_VALUE) {
    const DWORD error = GetLastError();
    problem_ = error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND ? FileReading::Missing
                                                                               : FileReading::Unreadable;
    return;
  }
  BY_HANDLE_FILE_INFORMATION info{};
  if (GetFileType(handle_) != FILE_TYPE_DISK) problem_ = FileReading::NotPlainFile;
  else if (!GetFileInformationByHandle(handle_, &info)) problem_ = FileReading::Unreadable;
  else if (info.dwFileAttributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT))
    problem_ = FileReading::NotPlainFile;
}

OpenedFile::~OpenedFile() {
  if (handle_ != INVALID_HANDLE_VALUE) CloseHandle(handle_);
}

platform::BoundedRead OpenedFile::Read(std::size_t maxBytes) const {
  using platform::FileReading;
  if (problem_ != FileReading::Read) return {problem_, {}};
  LARGE_INTEGER size{};
  if (!GetFileSizeEx(handle_, &size)) return {FileReading::Unreadable, {}};
  if (static_cast<unsigned long long>(size.QuadPart) > maxBytes) return {FileReading::TooLarge, {}};
  // One byte past the limit shows a file that grew since it was looked at.
  std::string contents(maxBytes + 1, '\0');
  std::size_t filled = 0;
  while (filled < contents.size()) {
    DWORD got = 0;
    if (!ReadFile(handle_, contents.data() + filled, static_cast<DWORD>(contents.size() - filled), &got, nullptr))
      return {FileReading::Unreadable, {}};
    if (got == 0) break;
    filled += got;
  }
  if (filled > maxBytes) return {FileReading::TooLarge, {}};
  contents.resize(filled);
  return {FileReading::Read, std::move(contents)};
}

}  // namespace marvox::win32

namespace marvox::platform {

BoundedRead ReadPlainFile(const std::filesystem::path& file, std::size_t maxBytes) {
  return win32::OpenedFile(file, false).Read(maxBytes);
}

}  // namespace marvox::platform
