#include "marvox/framework/cfile_exception.h"

#include <utility>

CFileException::CFileException(Cause cause, std::u16string fileName)
    : m_cause(cause), m_strFileName(std::move(fileName)) {}

CFileException::Cause CFileException::CauseOf(marvox::platform::FileError error) {
  using marvox::platform::FileError;
  switch (error) {
    case FileError::None: return none;
    case FileError::NotFound: return fileNotFound;
    case FileError::BadPath: return badPath;
    case FileError::AccessDenied: return accessDenied;
    case FileError::SharingViolation: return sharingViolation;
    case FileError::TooManyOpenFiles: return tooManyOpenFiles;
    case FileError::DiskFull: return diskFull;
    case FileError::BadSeek: return badSeek;
    case FileError::HardIo: return hardIO;
    case FileError::NotSameVolume:
    case FileError::Generic: return genericException;
  }
  return genericException;
}

const char* CFileException::what() const noexcept {
  switch (m_cause) {
    case none: return "no file error";
    case fileNotFound: return "the file was not found";
    case badPath: return "the path is not valid";
    case tooManyOpenFiles: return "too many files are open";
    case accessDenied: return "access to the file was denied";
    case invalidFile: return "the file is not open";
    case badSeek: return "the file position is not valid";
    case hardIO: return "the storage failed";
    case sharingViolation: return "another opener's sharing refuses the file";
    case diskFull: return "the storage is full";
    case genericException: break;
  }
  return "the file operation failed";
}
