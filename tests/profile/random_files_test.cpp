// Generated files read by the text file class and by a plain reader written
// here, piece by piece; looked up and rewritten by the module and by plain
// versions of the same rules. The fast reader finds line ends in the raw
// bytes and decodes only what it must; the plain one decodes everything
// first and walks it unit by unit.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <random>
#include <string>
#include <vector>

#include "marvox/text/letter_case.h"
#include "marvox/text/utf16.h"
#include "profile/profile_read.h"
#include "profile/profile_write.h"
#include "profile/zel_stdio_file.h"
#include "profile_fixture.h"

namespace marvox::profile::testing {
namespace {

// A failure names the seed and the file; the same seed makes the same files.
constexpr std::uint32_t kSeed = 20261224;
// Enough files for every kind of line to meet every other, few enough to
// take seconds.
constexpr int kFiles = 120;
constexpr int kMostLines = 24;
constexpr std::uint32_t kLookupLine = 1023;

class Random {
public:
  explicit Random(std::uint32_t seed) : engine_(seed) {}
  // 0 to n - 1; the engine's output is the same on every library.
  std::uint32_t Below(std::uint32_t n) { return engine_() % n; }
  bool OneIn(std::uint32_t n) { return Below(n) == 0; }
  template <typename T>
  const T& Pick(const std::vector<T>& from) {
    return from[Below(static_cast<std::uint32_t>(from.size()))];
  }

private:
  std::mt19937 engine_;
};

// ---- The plain reader --------------------------------------------------

struct Decoded {
  std::u16string units;
  bool wide;
};

// The encoding by the first two bytes, then every unit at once: UTF-16LE
// pairs (an odd last byte gives none) or one unit per byte through the
// device's code page.
Decoded DecodeAll(const std::string& bytes, Platform& platform) {
  const auto byte = [&](std::size_t i) { return static_cast<std::uint8_t>(bytes[i]); };
  const bool mark = bytes.size() >= 2 && byte(0) == 0xFF && byte(1) == 0xFE;
  const bool wide = mark || bytes.empty() || byte(0) == 0 || bytes.size() < 2 || byte(1) == 0;
  Decoded decoded{{}, wide};
  if (wide) {
    const std::span all(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size());
    decoded.units = text::FromUtf16Le(all.subspan(mark ? 2 : 0), text::OddLastByte::Dropped);
  } else {
    decoded.units = platform.system.DecodeCodePageText({reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()});
  }
  return decoded;
}

// What a reader with room for limit characters gives, piece after piece: a
// line feed ends a piece and is not kept, CR and NUL are dropped, and a
// piece that has its limit ends before whatever follows.
std::vector<std::u16string> Pieces(const std::u16string& units, std::size_t limit) {
  std::vector<std::u16string> pieces;
  std::size_t at = 0;
  for (;;) {
    std::u16string kept;
    for (;;) {
      if (kept.size() == limit) break;
      if (at == units.size()) {
        if (!kept.empty()) pieces.push_back(kept);
        return pieces;
      }
      const char16_t unit = units[at++];
      if (unit == u'\n') break;
      if (unit != u'\r' && unit != 0) kept += unit;
    }
    pieces.push_back(kept);
  }
}

std::vector<std::u16string> WholeLines(const std::u16string& units) { return Pieces(units, std::u16string::npos); }

std::u16string Trim(std::u16string_view text) {
  const auto white = [](char16_t unit) { return (unit >= 9 && unit <= 13) || unit == 32; };
  while (!text.empty() && white(text.front())) text.remove_prefix(1);
  while (!text.empty() && white(text.back())) text.remove_suffix(1);
  return std::u16string(text);
}

bool Same(std::u16string_view left, std::u16string_view right) { return text::EqualsIgnoreCase(left, right); }

// ---- The plain lookup and rewrite --------------------------------------

std::u16string ReferenceLookup(const std::u16string& units, const std::u16string& section, const std::u16string& key,
                               const std::u16string& fallback) {
  const auto pieces = Pieces(units, kLookupLine);
  const std::u16string header = u"[" + section + u"]";
  std::size_t at = 0;
  while (at < pieces.size() && !Same(Trim(pieces[at]), header)) ++at;
  for (++at; at < pieces.size(); ++at) {
    const auto line = Trim(pieces[at]);
    if (line.starts_with(u'[')) break;
    if (line.empty() || line.starts_with(u';')) continue;
    const auto equals = line.find(u'=');
    if (equals == std::u16string::npos || !Same(Trim(line.substr(0, equals)), key)) continue;
    const auto value = line.substr(equals + 1);
    return Trim(value.substr(0, std::min<std::size_t>(value.find(u';'), 255)));
  }
  return fallback.substr(0, 255);
}

// Every line whole, however long, divided into the pieces lookups see only
// where a later piece holds a header or the key; lines before the section
// and after the entry as read, those of the section before the entry
// trimmed (a long one as read); every CR and LF of a written text a line end.
std::string ReferenceRewrite(const std::optional<Decoded>& file, const std::u16string& section,
                             const std::u16string& key, const std::u16string& value) {
  std::u16string written;
  const auto write = [&](std::u16string_view text) {
    for (const char16_t unit : text) written += unit == u'\r' || unit == u'\n' ? std::u16string(u"\r\n") : std::u16string(1, unit);
    written += u"\r\n";
  };
  const std::u16string header = u"[" + section + u"]";
  const auto entry = key + u"=" + value;
  if (!file) {
    write(header);
    write(entry);
    return Marked(written);
  }
  const auto isEntry = [&](const std::u16string& seen) {
    const auto equals = seen.find(u'=');
    return equals != std::u16string::npos && equals > 0 && Same(Trim(seen.substr(0, equals)), key);
  };
  const auto seenFirst = [](const std::u16string& line) { return Trim(line.substr(0, kLookupLine)); };
  const auto lines = WholeLines(file->units);
  std::size_t next = 0;
  std::vector<std::u16string> parts;
  const auto take = [&](std::u16string& line) {
    if (parts.empty()) {
      if (next == lines.size()) return false;
      line = lines[next++];
      bool divided = false;
      for (std::size_t at = kLookupLine; at < line.size(); at += kLookupLine) {
        const auto seen = Trim(line.substr(at, kLookupLine));
        divided = divided || seen.starts_with(u'[') || isEntry(seen);
      }
      if (!divided) return true;
      for (std::size_t at = 0; at < line.size(); at += kLookupLine) parts.push_back(line.substr(at, kLookupLine));
    }
    line = parts.front();
    parts.erase(parts.begin());
    return true;
  };
  std::u16string line;
  for (;;) {
    if (!take(line)) {
      write(u"\n" + header);
      write(entry);
      return Marked(written);
    }
    write(line);
    if (Same(seenFirst(line), header)) break;
  }
  const auto inSection = [&](const std::u16string& text) { return text.size() > kLookupLine ? text : Trim(text); };
  for (;;) {
    if (!take(line)) {
      write(entry);
      return Marked(written);
    }
    if (seenFirst(line).starts_with(u'[')) {
      write(entry);
      write(inSection(line));
      break;
    }
    if (isEntry(seenFirst(line))) {
      write(entry);
      break;
    }
    write(inSection(line));
  }
  for (const auto& part : parts) write(part);
  for (; next < lines.size(); ++next) write(lines[next]);
  return Marked(written);
}

// ---- Generated files ---------------------------------------------------

struct GeneratedFile {
  std::string bytes;
  std::string description;
};

// Units that stand out to a search of raw bytes: their bytes hold 0A, 0D,
// 5B ("[") or 00 without being those units.
const std::vector<char16_t> kWideOnly = {0x4E2D, 0x0A0D, 0x0D0A, 0x5B00, 0x005B, 0x0A00, 0x5B5B, 0x00E9, 0xFEFF};
const std::vector<char16_t> kCommon = {u'a', u'b', u'k', u'K', u'x', u' ', u' ', u'\t', u'=', u';', u'[', u']'};
const std::vector<std::u16string> kSections = {u"s", u"S", u"t", u"", u"s s", u"s\rt"};
const std::vector<std::u16string> kKeys = {u"k", u"K", u"x", u";k", u"", u" k"};

std::u16string RandomText(Random& random, std::size_t length, bool wide) {
  std::u16string text;
  for (std::size_t i = 0; i < length; ++i) {
    if (random.OneIn(12)) {
      text += wide ? random.Pick(kWideOnly) : static_cast<char16_t>(0x80 + random.Below(0x80));
    } else if (random.OneIn(40)) {
      text += random.OneIn(2) ? u'\r' : u'\0';
    } else {
      text += random.Pick(kCommon);
    }
  }
  return text;
}

std::u16string RandomLine(Random& random, bool wide) {
  const auto blanks = [&] { return std::u16string(random.Below(3), random.OneIn(3) ? u'\t' : u' '); };
  switch (random.Below(10)) {
    case 0: {
      auto header = u"[" + random.Pick(kSections) + u"]";
      // A dropped unit inside it, which lookups do not see.
      if (random.OneIn(4)) header.insert(random.Below(static_cast<std::uint32_t>(header.size()) + 1), 1, random.OneIn(2) ? u'\r' : u'\0');
      return blanks() + header + blanks();
    }
    case 1: return blanks() + random.Pick(kKeys) + blanks() + u"=" + RandomText(random, random.Below(12), wide);
    case 2: return random.Pick(kKeys) + u"=" + RandomText(random, random.Below(300), wide) + u";" + RandomText(random, 3, wide);
    case 3: return {};
    case 5: return RandomText(random, 1 + random.Below(2), wide) + u"[" + random.Pick(kSections) + u"]";
    case 6: {
      // No "[" in it, as most lines, and an entry where its second piece
      // begins, or just before or after that.
      std::u16string line;
      const std::vector<char16_t> plain = {u'a', u'b', u'x', u' ', u'=', u';'};
      const std::size_t length = random.OneIn(2) ? kLookupLine : kLookupLine - 2 + random.Below(5);
      while (line.size() < length) line += random.Pick(plain);
      return line + random.Pick(kKeys) + u"=v";
    }
    case 4: {
      // Around the 1023 characters of a lookup's line, with a header or an
      // entry where a later piece begins.
      std::u16string line = RandomText(random, 1015 + random.Below(16), wide);
      if (random.OneIn(2)) line += random.OneIn(2) ? u"[" + random.Pick(kSections) + u"]" : random.Pick(kKeys) + u"=v";
      if (random.OneIn(4)) line += RandomText(random, 1100, wide);
      return line;
    }
    default: return RandomText(random, random.Below(40), wide);
  }
}

GeneratedFile RandomFile(Random& random, bool withHugeLine) {
  const bool wide = !random.OneIn(3);
  std::u16string text;
  const auto lines = random.Below(kMostLines + 1);
  // A line longer than the reader's cache, or a run of dropped units longer
  // than it.
  const auto huge = withHugeLine && lines > 0 ? random.Below(lines) : kMostLines + 1;
  for (std::uint32_t i = 0; i < lines; ++i) {
    if (i == huge) text += random.OneIn(2) ? std::u16string(70000, u'x') : std::u16string(70000, random.OneIn(2) ? u'\r' : u'\0') + u"[s]";
    text += RandomLine(random, wide);
    if (i + 1 < lines || random.OneIn(2)) text += random.Pick(std::vector<std::u16string>{u"\n", u"\r\n", u"\r\r\n"});
  }
  GeneratedFile file;
  if (wide) {
    const bool mark = !random.OneIn(4);
    file.bytes = (mark ? "\xFF\xFE" : "") + Utf16Text(text);
    if (random.OneIn(5)) file.bytes += 'z';  // an odd last byte
    file.description = mark ? "UTF-16LE with mark" : "UTF-16LE without mark";
  } else {
    for (const char16_t unit : text) file.bytes += static_cast<char>(unit);
    file.description = "8-bit";
  }
  file.description += ", " + std::to_string(file.bytes.size()) + " bytes";
  return file;
}

// The first piece that differs, rather than all of them.
::testing::AssertionResult SamePieces(const std::vector<std::u16string>& actual,
                                      const std::vector<std::u16string>& expected) {
  const auto shown = [](const std::u16string& piece) {
    std::string text;
    for (const char16_t unit : piece) {
      if (unit >= 0x20 && unit < 0x7F) {
        text += static_cast<char>(unit);
      } else {
        char escaped[8];
        std::snprintf(escaped, sizeof escaped, "\\u%04X", static_cast<unsigned>(unit));
        text += escaped;
      }
    }
    return "\"" + text + "\" (" + std::to_string(piece.size()) + ")";
  };
  for (std::size_t i = 0; i < std::min(actual.size(), expected.size()); ++i) {
    if (actual[i] != expected[i]) {
      return ::testing::AssertionFailure() << "piece " << i << " is " << shown(actual[i]) << ", not " << shown(expected[i]);
    }
  }
  if (actual.size() != expected.size()) {
    return ::testing::AssertionFailure() << actual.size() << " pieces, not " << expected.size();
  }
  return ::testing::AssertionSuccess();
}

class RandomFilesTest : public ProfileTest {
protected:
  std::vector<std::u16string> FastPieces(const std::u16string& path, std::uint32_t count) {
    CZelStdioFile file(platform());
    EXPECT_TRUE(file.Open(path.c_str(), kOpenForReading));
    std::vector<std::u16string> pieces;
    std::vector<char16_t> buffer(count + 1, u'#');
    while (file.ReadString(buffer.data(), count)) pieces.emplace_back(buffer.data());
    return pieces;
  }

  std::vector<std::u16string> FastLines(const std::u16string& path) {
    CZelStdioFile file(platform());
    EXPECT_TRUE(file.Open(path.c_str(), kOpenForReading));
    std::vector<std::u16string> lines;
    std::u16string line;
    while (file.ReadString(line)) lines.push_back(line);
    return lines;
  }

  std::vector<std::u16string> FastViews(const std::u16string& path, std::uint32_t maxChars) {
    CZelStdioFile file(platform());
    EXPECT_TRUE(file.Open(path.c_str(), kOpenForReading));
    std::vector<std::u16string> pieces;
    CZelStdioFile::Piece piece;
    while (file.ReadPiece(maxChars, piece)) {
      const auto first = piece.FirstSignificant();
      const auto text = std::u16string(piece.Text());
      EXPECT_EQ(first, Trim(text).empty() ? 0 : Trim(text)[0]);
      pieces.push_back(text);
    }
    return pieces;
  }
};

TEST_F(RandomFilesTest, ReadLookedUpAndRewrittenAsThePlainRulesSay) {
  Random random(kSeed);
  const auto path = ScratchPath(u"random.ini");
  for (int index = 0; index < kFiles; ++index) {
    const auto file = RandomFile(random, index % 16 == 5);
    SCOPED_TRACE("seed " + std::to_string(kSeed) + ", file " + std::to_string(index) + ": " + file.description);
    WriteDeviceFile(path, file.bytes);
    const auto decoded = DecodeAll(file.bytes, platform());

    for (const std::uint32_t count : {1024u, 2u, 7u, 1u}) {
      const auto expected = count == 1 ? std::vector<std::u16string>{} : Pieces(decoded.units, count - 1);
      ASSERT_TRUE(SamePieces(FastPieces(path, count), expected)) << "a buffer of " << count;
    }
    ASSERT_TRUE(SamePieces(FastViews(path, kLookupLine), Pieces(decoded.units, kLookupLine))) << "pieces left in the cache";
    ASSERT_TRUE(SamePieces(FastLines(path), WholeLines(decoded.units))) << "whole lines";

    for (int lookup = 0; lookup < 8; ++lookup) {
      const auto& section = random.Pick(kSections);
      const auto& key = random.Pick(kKeys);
      ASSERT_EQ(LookUpString(platform(), section, key, u"none", path), ReferenceLookup(decoded.units, section, key, u"none"))
          << "section \"" << *text::ToUtf8(section) << "\", key \"" << *text::ToUtf8(key) << "\"";
    }

    const bool missing = random.OneIn(10);
    if (missing) std::filesystem::remove(HostPath(path));
    // A value holds no NUL: the request ends at the first one.
    auto value = RandomText(random, random.Below(8), true);
    std::erase(value, u'\0');
    if (random.OneIn(4)) value += u"a\nb";
    const ProfileRequest entry{random.Pick(kSections), random.Pick(kKeys), value, path};
    ASSERT_EQ(WriteProfileEntry(platform(), entry), 1);
    ASSERT_EQ(FileBytes(path), ReferenceRewrite(missing ? std::nullopt : std::optional<Decoded>(decoded), entry.section,
                                                entry.key, entry.third))
        << "section \"" << *text::ToUtf8(entry.section) << "\", key \"" << *text::ToUtf8(entry.key) << "\"";
  }
}

}  // namespace
}  // namespace marvox::profile::testing
