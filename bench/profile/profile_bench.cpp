// Profile lookups beside a raw read of the same file.
#include <fstream>
#include <memory>
#include <string>

#include "bench_device.h"
#include "bench_runner.h"
#include "marvox/platform/platform.h"
#include "marvox/text/utf16.h"

namespace marvox::bench {
namespace {

constexpr int kSections = 400;
constexpr int kKeysPerSection = 50;

// 400 sections of 50 keys, UTF-16LE with its mark and CR LF line ends.
std::u16string ProfileText() {
  std::u16string text;
  for (int section = 0; section < kSections; ++section) {
    text += u"[Section" + text::FromAscii(std::to_string(section)) + u"]\r\n";
    for (int key = 0; key < kKeysPerSection; ++key) {
      text += u"Key" + text::FromAscii(std::to_string(key)) + u" = value of the key, with some words after it\r\n";
    }
  }
  return text;
}

void WriteWideFile(const std::filesystem::path& path, std::u16string_view text) {
  Bytes bytes{0xFF, 0xFE};
  text::AppendUtf16Le(bytes, text);
  std::ofstream(path, std::ios::binary | std::ios::trunc)
      .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

// Reads the whole file in large blocks through the platform and counts its
// line feeds: what any reader of the file must at least do.
std::size_t ReadAndCountLineFeeds(const std::u16string& path) {
  auto& files = platform::DefaultPlatform().files;
  platform::FileHandle file = 0;
  if (files.Open(path, {}, file) != platform::FileError::None) throw std::runtime_error("cannot open the profile");
  static std::uint8_t block[64 * 1024];
  std::size_t lineFeeds = 0;
  for (;;) {
    std::size_t read = 0;
    if (files.Read(file, block, read) != platform::FileError::None || read == 0) break;
    for (std::size_t i = 0; i < read; ++i) lineFeeds += block[i] == '\n';
  }
  (void)files.Close(file);
  return lineFeeds;
}

Contenders LookupOfTheLastKey() {
  auto device = std::make_shared<BenchDevice>();
  auto module = std::make_shared<ModuleCaller>();
  const auto path = device->DevicePath(u"profile.ini");
  WriteWideFile(device->HostPath(u"profile.ini"), ProfileText());
  const auto last = [](int n) { return text::FromAscii(std::to_string(n - 1)); };
  const Bytes request = Fields({u"Section" + last(kSections), u"Key" + last(kKeysPerSection), u"none", path});
  return {
      {"module", [device, module, request] { module->Call("CeMyGetPrivateProfileString", request); }},
      {{"raw read", [device, path] { ReadAndCountLineFeeds(path); }}},
  };
}

}  // namespace
}  // namespace marvox::bench

int main(int argc, char** argv) {
  using namespace marvox::bench;
  return Main(argc, argv, {{"profile lookup, UTF-16", LookupOfTheLastKey}});
}
