// The profile calls beside what any reader or writer of the same file must at
// least do (a raw read, a durable replace by hand) and beside other profile
// readers (libinih on Linux, the system's own on Windows).
#include <fstream>
#include <iterator>
#include <memory>
#include <stdexcept>
#include <string>

#include "bench_device.h"
#include "bench_runner.h"
#include "marvox/platform/platform.h"
#include "marvox/text/utf16.h"
#include "system_baselines.h"

namespace marvox::bench {
namespace {

constexpr int kSections = 400;
constexpr int kKeysPerSection = 50;

std::string Number(int n) { return std::to_string(n); }

// 400 sections of 50 keys with CR LF line ends; ASCII, so that its 8-bit
// form is the same text.
std::string ProfileText() {
  std::string text;
  for (int section = 0; section < kSections; ++section) {
    text += "[Section" + Number(section) + "]\r\n";
    for (int key = 0; key < kKeysPerSection; ++key) {
      text += "Key" + Number(key) + " = value of the key, with some words after it\r\n";
    }
  }
  return text;
}

enum class Encoding { Utf16, EightBit };

Bytes FileBytes(Encoding encoding) {
  const auto text = ProfileText();
  if (encoding == Encoding::EightBit) return Bytes(text.begin(), text.end());
  Bytes bytes{0xFF, 0xFE};
  text::AppendUtf16Le(bytes, text::FromAscii(text));
  return bytes;
}

void WriteFile(const std::filesystem::path& path, const Bytes& bytes) {
  std::ofstream(path, std::ios::binary | std::ios::trunc)
      .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

Bytes ReadFile(const std::filesystem::path& path) {
  std::ifstream file(path, std::ios::binary);
  return Bytes(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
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

void Expect(bool holds, const char* what) {
  if (!holds) throw std::runtime_error(what);
}

Bytes StringReply(std::u16string_view value) {
  Bytes reply{static_cast<std::uint8_t>(value.size()), 0, 0, 0};
  text::AppendUtf16Le(reply, std::u16string(value) + u'\0');
  return reply;
}

// The last key of the last section: the whole file is read.
Contenders LookupOfTheLastKey(Encoding encoding) {
  auto device = std::make_shared<BenchDevice>();
  auto module = std::make_shared<ModuleCaller>();
  const auto path = device->DevicePath(u"profile.ini");
  const auto host = device->HostPath(u"profile.ini");
  WriteFile(host, FileBytes(encoding));
  const std::string section = "Section" + Number(kSections - 1), key = "Key" + Number(kKeysPerSection - 1);
  const std::string value = "value of the key, with some words after it";
  const Bytes request = Fields({text::FromAscii(section), text::FromAscii(key), u"none", path});
  Expect(module->Call("CeMyGetPrivateProfileString", request) == StringReply(text::FromAscii(value)),
         "the module does not find the last key");
  Contenders contenders{
      {"module", [device, module, request] { module->Call("CeMyGetPrivateProfileString", request); }},
      {{"raw read", [device, path] { ReadAndCountLineFeeds(path); }}},
  };
#if MARVOX_SIMULATED_DEVICE
  if (encoding == Encoding::EightBit) {
    Expect(InihLookup(host, section, key) == value, "libinih does not find the last key");
    contenders.baselines.push_back({"libinih", [device, host, section, key] { InihLookup(host, section, key); }});
  }
#else
  Expect(SystemProfileString(text::FromAscii(section), text::FromAscii(key), host) == text::FromAscii(value),
         "GetPrivateProfileStringW does not find the last key");
  contenders.baselines.push_back({"GetPrivateProfileStringW",
                                  [device, host, section, key] {
                                    SystemProfileString(text::FromAscii(section), text::FromAscii(key), host);
                                  },
                                  [host] { FlushSystemProfileCache(host); }});
#endif
  return contenders;
}

// A key in the middle set to the value it has: after the first call every
// rewrite writes the same bytes, which the replace by hand writes too.
Contenders RewriteOfAKeyInTheMiddle() {
  auto device = std::make_shared<BenchDevice>();
  auto module = std::make_shared<ModuleCaller>();
  const auto path = device->DevicePath(u"profile.ini");
  WriteFile(device->HostPath(u"profile.ini"), FileBytes(Encoding::Utf16));
  const Bytes request = Fields({u"Section" + text::FromAscii(Number(kSections / 2)),
                                u"Key" + text::FromAscii(Number(kKeysPerSection / 2)), u"rewritten", path});
  const Bytes one{1, 0, 0, 0};
  Expect(module->Call("CeMyWritePrivateProfileString", request) == one, "the module does not rewrite the file");
  auto rewritten = std::make_shared<Bytes>(ReadFile(device->HostPath(u"profile.ini")));
  const auto target = device->HostPath(u"replaced.ini");
  WriteFile(target, *rewritten);
  return {
      {"module", [device, module, request, one] { Expect(module->Call("CeMyWritePrivateProfileString", request) == one, "a rewrite failed"); }},
      {{"durable replace by hand", [device, rewritten, target] { ReplaceDurably(target, *rewritten); }}},
  };
}

}  // namespace
}  // namespace marvox::bench

int main(int argc, char** argv) {
  using namespace marvox::bench;
  return Main(argc, argv,
              {
                  {"profile lookup, UTF-16", [] { return LookupOfTheLastKey(Encoding::Utf16); }},
                  {"profile lookup, 8-bit", [] { return LookupOfTheLastKey(Encoding::EightBit); }},
                  {"profile rewrite, UTF-16", RewriteOfAKeyInTheMiddle},
              });
}
