// The profile calls beside what any reader or writer of the same file must at
// least do (a raw read, a durable replace by hand) and beside other profile
// readers (libinih on Linux, the system's own on Windows).
#include <algorithm>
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
// line feeds: what any reader of the file must at least do. The count goes
// by runs of 255 bytes into a byte, which the compiler turns into vector
// compares: a scan at the machine's pace, not a byte at a time.
std::size_t ReadAndCountLineFeeds(const std::u16string& path) {
  auto& files = platform::DefaultPlatform().files;
  platform::FileHandle file = 0;
  if (files.Open(path, {}, file) != platform::FileError::None) throw std::runtime_error("cannot open the profile");
  static std::uint8_t block[64 * 1024];
  std::size_t lineFeeds = 0;
  for (;;) {
    std::size_t read = 0;
    if (files.Read(file, block, read) != platform::FileError::None || read == 0) break;
    for (std::size_t run = 0; run < read; run += 255) {
      std::uint8_t inRun = 0;
      for (std::size_t i = run; i < std::min(read, run + 255); ++i) inRun += block[i] == '\n';
      lineFeeds += inRun;
    }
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

struct LastKeyLookup {
  std::shared_ptr<BenchDevice> device = std::make_shared<BenchDevice>();
  std::shared_ptr<ModuleCaller> module = std::make_shared<ModuleCaller>();
  std::u16string path = device->DevicePath(u"profile.ini");
  std::filesystem::path host = device->HostPath(u"profile.ini");
  std::string section = "Section" + Number(kSections - 1), key = "Key" + Number(kKeysPerSection - 1);
  std::string value = "value of the key, with some words after it";

  explicit LastKeyLookup(Encoding encoding) {
    WriteFile(host, FileBytes(encoding));
    Expect(module->Call("CeMyGetPrivateProfileString", Request()) == StringReply(text::FromAscii(value)),
           "the module does not find the last key");
  }
  Bytes Request() const { return Fields({text::FromAscii(section), text::FromAscii(key), u"none", path}); }
  Contender Module() const {
    return {"module", [device = device, module = module, request = Request()] {
              module->Call("CeMyGetPrivateProfileString", request);
            }};
  }
};

// The last key of the last section: the whole file is read.
Contenders LookupBesideARawRead(Encoding encoding) {
  const LastKeyLookup lookup(encoding);
  // The count is checked, so that the compiler cannot drop the scan that
  // makes it.
  return {lookup.Module(),
          {{"raw read", [device = lookup.device, path = lookup.path] {
              Expect(ReadAndCountLineFeeds(path) == kSections * (kKeysPerSection + 1), "the raw read miscounts");
            }}}};
}

// The other profile readers take milliseconds where the module takes a
// fraction of one; beside the raw read their work would crowd the caches
// that the two share, so they come in cases of their own.
Contenders LookupBesideOtherReaders(Encoding encoding) {
  const LastKeyLookup lookup(encoding);
  Contenders contenders{lookup.Module(), {}};
#if MARVOX_SIMULATED_DEVICE
  Expect(InihLookup(lookup.host, lookup.section, lookup.key) == lookup.value, "libinih does not find the last key");
  contenders.baselines.push_back(
      {"libinih", [device = lookup.device, host = lookup.host, section = lookup.section, key = lookup.key] {
         InihLookup(host, section, key);
       }});
#else
  const auto section = text::FromAscii(lookup.section), key = text::FromAscii(lookup.key);
  Expect(SystemProfileString(section, key, lookup.host) == text::FromAscii(lookup.value),
         "GetPrivateProfileStringW does not find the last key");
  contenders.baselines.push_back({"GetPrivateProfileStringW",
                                  [device = lookup.device, host = lookup.host, section, key] {
                                    SystemProfileString(section, key, host);
                                  },
                                  [host = lookup.host] { FlushSystemProfileCache(host); }});
#endif
  (void)encoding;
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
  std::vector<Case> cases = {
      {"profile lookup, UTF-16", [] { return LookupBesideARawRead(Encoding::Utf16); }},
      {"profile lookup, 8-bit", [] { return LookupBesideARawRead(Encoding::EightBit); }},
  };
  // libinih reads 8-bit text only.
  if (!MARVOX_SIMULATED_DEVICE) {
    cases.push_back({"profile lookup, UTF-16, other reader", [] { return LookupBesideOtherReaders(Encoding::Utf16); }});
  }
  cases.push_back({"profile lookup, 8-bit, other reader", [] { return LookupBesideOtherReaders(Encoding::EightBit); }});
  cases.push_back({"profile rewrite, UTF-16", RewriteOfAKeyInTheMiddle});
  return Main(argc, argv, cases);
}
