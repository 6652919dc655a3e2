// Test helper: sets keys of its own in one profile file, one rewrite each,
// and records every answer, so that several of it can write at once.
//   profile_writer DEVICE_FILE WRITER COUNT RESULT_FILE
#include <fstream>
#include <iostream>
#include <string>

#include "marvox/text/utf16.h"
#include "profile/profile_write.h"

int main(int argc, char** argv) {
  if (argc != 5) {
    std::cerr << "usage: profile_writer DEVICE_FILE WRITER COUNT RESULT_FILE\n";
    return 2;
  }
  const auto file = marvox::text::FromUtf8(argv[1]);
  const std::string writer = argv[2];
  const int count = std::stoi(argv[3]);
  std::ofstream results(argv[4]);
  if (!file || !results) return 2;
  for (int i = 0; i < count; ++i) {
    const std::string key = "w" + writer + "k" + std::to_string(i);
    const std::string value = "v" + writer + "_" + std::to_string(i);
    const marvox::profile::ProfileRequest entry{u"shared", marvox::text::FromAscii(key),
                                                marvox::text::FromAscii(value), *file};
    results << key << ' ' << value << ' ' << marvox::profile::WriteProfileEntry(marvox::platform::DefaultPlatform(), entry)
            << '\n';
  }
  return results.flush() ? 0 : 3;
}
