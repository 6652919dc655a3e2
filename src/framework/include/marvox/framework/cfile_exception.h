#pragma once
#include <exception>
#include <string>

#include "marvox/platform/files.h"

// The framework's file error: what a failed read, write, seek, flush or close
// of a CFile raises, and what a failed open reports through its error record.
class CFileException : public std::exception {
public:
  enum Cause {
    none,
    genericException,
    fileNotFound,
    badPath,
    tooManyOpenFiles,
    accessDenied,
    invalidFile,  // the file object is not open
    badSeek,
    hardIO,
    sharingViolation,
    diskFull,
  };

  explicit CFileException(Cause cause = none, std::u16string fileName = {});

  static Cause CauseOf(marvox::platform::FileError error);
  const char* what() const noexcept override;

  Cause m_cause;
  std::u16string m_strFileName;
};
