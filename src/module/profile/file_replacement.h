#pragma once
#include <string>
#include <string_view>

#include "call/call_body.h"
#include "marvox/framework/cfile.h"

namespace marvox::profile {

// Opens the file, raising the open's error as the file's other operations
// raise theirs.
void OpenOrRaise(CFile& file, const char16_t* fileName, std::uint32_t openFlags);

// A file that a rewrite writes to take another's place. Once owned it is
// deleted when this object goes, unless it has taken that place; file
// objects on it are declared after this object, so that they are closed
// before. Raises CFileException, as the file objects do.
class TemporaryFile {
public:
  TemporaryFile(Platform& platform, std::u16string path);
  ~TemporaryFile();
  TemporaryFile(const TemporaryFile&) = delete;
  TemporaryFile& operator=(const TemporaryFile&) = delete;

  // The file at the path is this rewrite's from now on.
  void Own() { owned_ = true; }
  // Puts the file, flushed and closed, in target's place in one step. A
  // target on another volume (a profile file on a storage card, the
  // temporary file in "\Windows") cannot be reached by one rename: the
  // content is first copied, and flushed, into a file beside the target,
  // which then takes its place. On failure target is as it was.
  void Replace(std::u16string_view target);

private:
  // False, and nothing changed, when target is on another volume.
  bool PutInPlaceOf(std::u16string_view target);

  Platform& platform_;
  const std::u16string path_;
  bool owned_ = false;
};

}  // namespace marvox::profile
