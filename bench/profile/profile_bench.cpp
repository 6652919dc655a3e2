// The profile calls beside what any reader or writer of the same file must at
// least do (a raw read, a bare read of a small file, a durable replace by
// hand) and beside other profile readers (libinih on Linux, the system's own
// on Windows), on a large file and on a small one as panels keep.
#include <algorithm>
#include <cstdint>
#include <fstream>
#include <iterator>
#include <memory>
#include <span>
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
// Small lookups take microseconds: each timed sample runs a batch of them.
constexpr std::size_t kSmallFileBatch = 100;

std::string Number(int n) { return std::to_string(n); }

// n with at least three digits.
std::string Padded(int n) {
  const auto digits = Number(n);
  return std::string(digits.size() < 3 ? 3 - digits.size() : 0, '0') + digits;
}

// A profile's text, ASCII so that its 8-bit form is the same text, with CR LF
// line ends, and the last key of its last section with its value.
struct Profile {
  std::string text;
  std::string section, key, value;
  std::size_t lines = 0;

  void Add(const std::string& line) {
    text += line + "\r\n";
    ++lines;
  }
};

// 400 sections of 50 keys: 20,400 lines.
Profile LargeProfile() {
  Profile profile;
  for (int section = 0; section < kSections; ++section) {
    profile.Add("[Section" + Number(section) + "]");
    for (int key = 0; key < kKeysPerSection; ++key) {
      profile.Add("Key" + Number(key) + " = value of the key, with some words after it");
    }
  }
  profile.section = "Section" + Number(kSections - 1);
  profile.key = "Key" + Number(kKeysPerSection - 1);
  profile.value = "value of the key, with some words after it";
  return profile;
}

// A panel's profile as panels keep them: 47 lines, three sections.
Profile SmallProfile() {
  Profile profile;
  const auto section = [&](const std::string& name, int keys) {
    profile.Add("[" + name + "]");
    for (int key = 0; key < keys; ++key) profile.Add("Key" + Padded(key) + "=value" + Padded(key));
  };
  profile.Add("[Display]");
  profile.Add("Brightness=80");
  profile.Add("Contrast=50");
  section("Section0200", 40);
  section("Section0399", 2);
  profile.section = "Section0399";
  profile.key = "Key001";
  profile.value = "value001";
  return profile;
}

enum class Encoding { Utf16, EightBit };

Bytes FileBytes(const Profile& profile, Encoding encoding) {
  if (encoding == Encoding::EightBit) return Bytes(profile.text.begin(), profile.text.end());
  Bytes bytes{0xFF, 0xFE};
  text::AppendUtf16Le(bytes, text::FromAscii(profile.text));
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

// The count goes by runs of 255 bytes into a byte, which the compiler turns
// into vector compares: a scan at the machine's pace, not a byte at a time.
std::size_t CountLineFeeds(std::span<const std::uint8_t> bytes) {
  std::size_t lineFeeds = 0;
  for (std::size_t run = 0; run < bytes.size(); run += 255) {
    std::uint8_t inRun = 0;
    for (std::size_t i = run; i < std::min(bytes.size(), run + 255); ++i) inRun += bytes[i] == '\n';
    lineFeeds += inRun;
  }
  return lineFeeds;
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
    lineFeeds += CountLineFeeds(std::span(block, read));
  }
  (void)files.Close(file);
  return lineFeeds;
}

// The same with the system's own calls and no platform between: the least
// that reading a small file costs.
std::size_t BareReadAndCountLineFeeds(const std::filesystem::path& host) {
  static std::uint8_t whole[64 * 1024];
  return CountLineFeeds(std::span(whole, ReadWholeFile(host, whole)));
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
  Profile profile;
  std::shared_ptr<BenchDevice> device = std::make_shared<BenchDevice>();
  std::shared_ptr<ModuleCaller> module = std::make_shared<ModuleCaller>();
  std::u16string path = device->DevicePath(u"profile.ini");
  std::filesystem::path host = device->HostPath(u"profile.ini");

  LastKeyLookup(Profile shape, Encoding encoding) : profile(std::move(shape)) {
    WriteFile(host, FileBytes(profile, encoding));
    Expect(module->Call("CeMyGetPrivateProfileString", Request()) == StringReply(text::FromAscii(profile.value)),
           "the module does not find the last key");
  }
  Bytes Request() const {
    return Fields({text::FromAscii(profile.section), text::FromAscii(profile.key), u"none", path});
  }
  Contender Module() const {
    return {"module", [device = device, module = module, request = Request()] {
              module->Call("CeMyGetPrivateProfileString", request);
            }};
  }
};

// The last key of the last section: the whole file is read. The counts are
// checked, so that the compiler cannot drop the scans that make them.
Contenders LookupBesideARawRead(Encoding encoding) {
  const LastKeyLookup lookup(LargeProfile(), encoding);
  return {lookup.Module(),
          {{"raw read", [device = lookup.device, path = lookup.path, lines = lookup.profile.lines] {
              Expect(ReadAndCountLineFeeds(path) == lines, "the raw read miscounts");
            }}}};
}

Contenders SmallLookupBesideABareRead(Encoding encoding) {
  const LastKeyLookup lookup(SmallProfile(), encoding);
  return {lookup.Module(),
          {{"bare read", [device = lookup.device, host = lookup.host, lines = lookup.profile.lines] {
              Expect(BareReadAndCountLineFeeds(host) == lines, "the bare read miscounts");
            }}},
          kSmallFileBatch};
}

// The other profile readers take milliseconds on the large file where the
// module takes a fraction of one; beside the raw read their work would crowd
// the caches that the two share, so they come in cases of their own.
Contenders LookupBesideOtherReaders(Profile profile, Encoding encoding) {
  const LastKeyLookup lookup(std::move(profile), encoding);
  Contenders contenders{lookup.Module(), {}};
  const auto& wanted = lookup.profile;
#if MARVOX_SIMULATED_DEVICE
  Expect(InihLookup(lookup.host, wanted.section, wanted.key) == wanted.value, "libinih does not find the last key");
  contenders.baselines.push_back(
      {"libinih", [device = lookup.device, host = lookup.host, section = wanted.section, key = wanted.key] {
         InihLookup(host, section, key);
       }});
#else
  const auto section = text::FromAscii(wanted.section), key = text::FromAscii(wanted.key);
  Expect(SystemProfileString(section, key, lookup.host) == text::FromAscii(wanted.value),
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

// On a small file libinih is batched as the module is; the system's reader
// keeps the file after its first call, so each of its timed runs is one
// call after its cache was emptied.
Contenders SmallLookupBesideOtherReaders(Encoding encoding) {
  auto contenders = LookupBesideOtherReaders(SmallProfile(), encoding);
  contenders.batch = MARVOX_SIMULATED_DEVICE ? kSmallFileBatch : 1;
  return contenders;
}

// A key in the middle set to the value it has: after the first call every
// rewrite writes the same bytes, which the replace by hand writes too.
Contenders RewriteOfAKeyInTheMiddle() {
  auto device = std::make_shared<BenchDevice>();
  auto module = std::make_shared<ModuleCaller>();
  const auto path = device->DevicePath(u"profile.ini");
  WriteFile(device->HostPath(u"profile.ini"), FileBytes(LargeProfile(), Encoding::Utf16));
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
    cases.push_back({"profile lookup, UTF-16, other reader",
                     [] { return LookupBesideOtherReaders(LargeProfile(), Encoding::Utf16); }});
  }
  cases.push_back({"profile lookup, 8-bit, other reader",
                   [] { return LookupBesideOtherReaders(LargeProfile(), Encoding::EightBit); }});
  cases.push_back({"small profile lookup, UTF-16", [] { return SmallLookupBesideABareRead(Encoding::Utf16); }});
  cases.push_back({"small profile lookup, 8-bit", [] { return SmallLookupBesideABareRead(Encoding::EightBit); }});
  if (!MARVOX_SIMULATED_DEVICE) {
    cases.push_back(
        {"small profile lookup, UTF-16, other reader", [] { return SmallLookupBesideOtherReaders(Encoding::Utf16); }});
  }
  cases.push_back(
      {"small profile lookup, 8-bit, other reader", [] { return SmallLookupBesideOtherReaders(Encoding::EightBit); }});
  cases.push_back({"profile rewrite, UTF-16", RewriteOfAKeyInTheMiddle});
  return Main(argc, argv, cases);
}
