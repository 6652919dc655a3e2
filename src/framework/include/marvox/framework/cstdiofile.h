#pragma once
#include <cstdint>
#include <string>

#include "marvox/framework/cfile.h"

// The framework's text file: the plain file with line operations, and no
// data of its own. The line operations are the text classes' own.
class CStdioFile : public CFile {
public:
  using CFile::CFile;

  virtual void WriteString(const char16_t* text) = 0;
  // The buffer holding at most count - 1 characters of the next line, or
  // null at the end of the file.
  virtual char16_t* ReadString(char16_t* buffer, std::uint32_t count) = 0;
  // True when a line was read.
  virtual bool ReadString(std::u16string& line) = 0;
};
