#include <gtest/gtest.h>

#include <string>
#include <thread>

#include "marvox/framework/cfile.h"
#include "marvox/text/utf16.h"
#include "profile/profile_read.h"
#include "profile_fixture.h"

namespace marvox::profile::testing {
namespace {

struct LookupCase {
  const char* name;
  std::string file;  // the file's bytes
  std::u16string section, key, fallback;
  std::u16string expected;
};

class StringLookupTest : public ProfileTest, public ::testing::WithParamInterface<LookupCase> {};

TEST_P(StringLookupTest, GivesTheValueOrTheDefault) {
  const auto path = ScratchPath(u"lookup.ini");
  WriteDeviceFile(path, GetParam().file);
  EXPECT_EQ(Lookup(GetParam().section, GetParam().key, GetParam().fallback, path), StringReply(GetParam().expected));
}

const std::u16string k300Value = std::u16string(254, u'v') + u' ' + std::u16string(45, u'w');
const std::u16string kSection250(250, u's');

INSTANTIATE_TEST_SUITE_P(
    Files, StringLookupTest,
    ::testing::ValuesIn(std::vector<LookupCase>{
        {"HeaderWithBlanksAround", Marked(u"  [MAIN] \r\nkey=v\r\n"), u"main", u"key", u"none", u"v"},
        {"BlanksInsideTheBracketsDoNotMatch", Marked(u"[ main ]\r\nkey=v\r\n"), u"main", u"key", u"none", u"none"},
        {"ValueUpToTheCommentTrimmed", Marked(u"[s]\r\nkey = value ; note\r\n"), u"s", u"key", u"none", u"value"},
        {"KeyWithoutRegardToCase", Marked(u"[s]\r\nKEY=value\r\n"), u"s", u"key", u"none", u"value"},
        {"SectionEndsAtTheNextHeader", Marked(u"[a]\r\nx=1\r\n[b]\r\n[a]\r\ny=2\r\n"), u"a", u"y", u"none", u"none"},
        {"FirstDuplicateCounts", Marked(u"[s]\r\nk=1\r\nk=2\r\n"), u"s", u"k", u"none", u"1"},
        {"CommentIsNoEntry", Marked(u"[s]\r\n;k=1\r\n"), u"s", u"k", u"none", u"none"},
        {"LinesWithoutEqualsArePassedOver", Marked(u"[s]\r\nk\r\n\r\nk=2\r\n"), u"s", u"k", u"none", u"2"},
        {"EmptyValueIsNotTheDefault", Marked(u"[s]\r\nk = ;note\r\n"), u"s", u"k", u"none", u""},
        {"EqualsAndQuotesInTheValue", Marked(u"[s]\r\nk=\"a=b\"\r\n"), u"s", u"k", u"none", u"\"a=b\""},
        {"ValueOf300CharactersGivesItsFirst255Trimmed", Marked(u"[s]\r\nk=" + k300Value + u"\r\n"), u"s", u"k",
         u"none", std::u16string(254, u'v')},
        {"DefaultOf256CharactersGivesItsFirst255", Marked(u"[s]\r\n"), u"s", u"k", std::u16string(256, u'd'),
         std::u16string(255, u'd')},
        {"DefaultIsNotTrimmed", Marked(u"[s]\r\n"), u"s", u"k", u" d ", u" d "},
        {"EightBitFile", "[s]\nk=caf\xE9\n", u"s", u"k", u"none", u"caf\u00E9"},
        {"WideFileWithoutMark", Utf16Text(u"[s]\nk=v\n"), u"s", u"k", u"none", u"v"},
        {"SectionNameOf250IsSearched", Marked(u"[" + kSection250 + u"]\r\nk=v\r\n"), kSection250, u"k", u"none",
         u"v"},
        {"SectionNameOf251GivesTheDefault", Marked(u"[" + kSection251 + u"]\r\nk=v\r\n"), kSection251, u"k",
         u"none", u"none"},
        // Lines come in parts of 1023 characters; the rest of a longer line is
        // read as a line of its own.
        {"RestOfALongLineIsReadAsALine", Marked(u"[s]\r\nx=" + std::u16string(1021, u'a') + u"k=found\r\n"), u"s",
         u"k", u"none", u"found"},
    }),
    [](const auto& info) { return info.param.name; });

struct IntegerCase {
  const char* name;
  std::u16string line;  // in section [s]
  std::u16string fallback;
  std::int32_t expected;
};

class IntegerLookupTest : public ProfileTest, public ::testing::WithParamInterface<IntegerCase> {};

TEST_P(IntegerLookupTest, TakesTheDigitsRightAfterTheEquals) {
  const auto path = ScratchPath(u"numbers.ini");
  WriteDeviceFile(path, Marked(u"[s]\r\n" + GetParam().line + u"\r\n"));
  EXPECT_EQ(LookupInt(u"s", u"k", GetParam().fallback, path), IntReply(GetParam().expected));
}

INSTANTIATE_TEST_SUITE_P(Lines, IntegerLookupTest,
                         ::testing::ValuesIn(std::vector<IntegerCase>{
                             {"DigitsUpToALetter", u"k=42abc", u"7", 42},
                             {"BlankAfterTheEqualsGivesZero", u"k= 42", u"7", 0},
                             {"SignGivesZero", u"k=-5", u"7", 0},
                             {"LettersGiveZero", u"k=abc", u"7", 0},
                             {"NothingAfterTheEqualsGivesTheDefault", u"k=", u"7", 7},
                             {"OnlyBlanksAfterTheEqualsGiveTheDefault", u"k=   ", u"7", 7},
                             {"DigitsUpToAComment", u"k=42;note", u"7", 42},
                             {"MissingKeyGivesTheDefault", u"other=1", u" -7", -7},
                             {"DefaultWithoutDigitsIsZero", u"other=1", u"x", 0},
                             // 123456789012345 does not fit: its low 32 bits.
                             {"FifteenDigitsAtMost", u"k=1234567890123456", u"7", -2045911175},
                         }),
                         [](const auto& info) { return info.param.name; });

class ProfileReadTest : public ProfileTest {};

TEST_F(ProfileReadTest, ReplyForAbcIsTwelveBytes) {
  const auto path = ScratchPath(u"abc.ini");
  WriteDeviceFile(path, Marked(u"[s]\r\nk=abc\r\n"));
  EXPECT_EQ(Lookup(u"s", u"k", u"", path), (Bytes{3, 0, 0, 0, 0x61, 0, 0x62, 0, 0x63, 0, 0, 0}));
}

TEST_F(ProfileReadTest, MissingFileGivesTheDefault) {
  EXPECT_EQ(Lookup(u"s", u"k", u"none", ScratchPath(u"absent.ini")), StringReply(u"none"));
  EXPECT_EQ(LookupInt(u"s", u"k", u"12", ScratchPath(u"absent\\x.ini")), IntReply(12));
}

TEST_F(ProfileReadTest, RequestShapes) {
  const auto path = ScratchPath(u"shape.ini");
  WriteDeviceFile(path, Marked(u"[s]\r\nk=v\r\n"));
  const auto request = Fields({u"s", u"k", u"none", path});
  const auto expected = Module().Call("CeMyGetPrivateProfileString", request);
  EXPECT_EQ(expected, StringReply(u"v"));
  EXPECT_EQ(Module().Call("CeMyGetPrivateProfileString", marvox::testing::Concat(request, Fields({u"", u"surplus"}))),
            expected);
  EXPECT_EQ(Module().Call("CeMyGetPrivateProfileString",
                          marvox::testing::Concat(request, Bytes{0, 0, 9, 0, 'x', 0})),
            expected)
      << "the text ends at the first zero unit";
  EXPECT_EQ(Module().Call("CeMyGetPrivateProfileString", Bytes{}), StringReply(u""));
  EXPECT_EQ(Module().Call("CeMyGetPrivateProfileInt", Bytes{'4'}), IntReply(0)) << "an odd last byte is ignored";
}

// A field longer than its capacity is cut there, never stored past it.
TEST_F(ProfileReadTest, LongFieldsAreCutAtTheirCapacity) {
  const auto path = ScratchPath(u"long.ini");
  const std::u16string key(256, u'k');
  WriteDeviceFile(path, Marked(u"[s]\r\n" + key + u"=found\r\n"));
  EXPECT_EQ(Lookup(u"s", key + u"zzzz", u"none", path), StringReply(u"found"));
  EXPECT_EQ(Lookup(u"s", u"k", std::u16string(4000, u'd'), path), StringReply(std::u16string(255, u'd')));
  EXPECT_EQ(Lookup(u"s", key, u"none", path + std::u16string(300, u'x')), StringReply(u"none"));
}

TEST_F(ProfileReadTest, FileHeldForWritingGivesTheDefault) {
  const auto path = ScratchPath(u"held.ini");
  WriteDeviceFile(path, Marked(u"[s]\r\nk=v\r\n"));
  CFile writer(platform().files);
  ASSERT_TRUE(writer.Open(path.c_str(), CFile::modeWrite | CFile::shareDenyWrite));
  EXPECT_EQ(Lookup(u"s", u"k", u"none", path), StringReply(u"none"));
  writer.Close();
  EXPECT_EQ(Lookup(u"s", u"k", u"none", path), StringReply(u"v"));
}

// Checked from inside the lookup's reading: no writer gets the file then,
// and the refused open leaves it as it was.
TEST_F(ProfileReadTest, WhileALookupReadsNoWriterOpensTheFile) {
  const auto path = ScratchPath(u"read.ini");
  const auto content = Marked(u"[s]\r\nk=v\r\n");
  WriteDeviceFile(path, content);
  struct Intruder final : WatchedFiles {
    using WatchedFiles::WatchedFiles;
    platform::FileError Read(platform::FileHandle file, std::span<std::uint8_t> into, std::size_t& read) override {
      platform::FileHandle other = 0;
      refusals.push_back(WatchedFiles::Open(path, {platform::FileAccess::Write, true, platform::FileCreation::CreateOrEmpty},
                                            other));
      if (refusals.back() == platform::FileError::None) (void)WatchedFiles::Close(other);
      return WatchedFiles::Read(file, into, read);
    }
    std::u16string path;
    std::vector<platform::FileError> refusals;
  } files(platform().files);
  files.path = path;
  auto watched = marvox::testing::With(platform(), files);
  EXPECT_EQ(marvox::testing::CallBody(watched, CeMyGetPrivateProfileString, Fields({u"s", u"k", u"none", path})), StringReply(u"v"));
  ASSERT_FALSE(files.refusals.empty());
  for (const auto refusal : files.refusals) EXPECT_EQ(refusal, platform::FileError::SharingViolation);
  EXPECT_EQ(FileBytes(path), content);
}

// A read error at any point gives the default, with the file closed.
TEST_F(ProfileReadTest, ReadErrorGivesTheDefault) {
  const auto path = ScratchPath(u"faulty.ini");
  std::u16string text = u"[s]\r\n";
  for (int i = 0; i < 300; ++i) text += u"key" + std::u16string(1, static_cast<char16_t>(u'a' + i % 26)) + u"=1\r\n";
  WriteDeviceFile(path, Marked(text + u"k=42\r\n"));
  struct Outcome {
    Bytes reply;
    bool faulted;
  };
  const auto failingRead = [&](call::CallBody& body, std::u16string_view fallback, int nth) {
    WatchedFiles files(platform().files);
    files.fault = WatchedFiles::Fault{FileOp::Read, nth};
    auto faulty = marvox::testing::With(platform(), files);
    const auto reply = marvox::testing::CallBody(faulty, body, Fields({u"s", u"k", fallback, path}));
    EXPECT_EQ(files.openHandles, 0) << "read " << nth;
    return Outcome{reply, files.fired};
  };
  int nth = 1;
  for (;; ++nth) {
    const auto text = failingRead(CeMyGetPrivateProfileString, u"none", nth);
    const auto number = failingRead(CeMyGetPrivateProfileInt, u"5", nth);
    if (!text.faulted) {
      EXPECT_EQ(text.reply, StringReply(u"42"));
      EXPECT_EQ(number.reply, IntReply(42));
      break;
    }
    EXPECT_EQ(text.reply, StringReply(u"none")) << "read " << nth;
    EXPECT_EQ(number.reply, IntReply(5)) << "read " << nth;
  }
  EXPECT_GT(nth, 2) << "the file takes more than one read";
}

// About one read per 2048 bytes, and a handful of other calls.
TEST_F(ProfileReadTest, LookupCostsAReadPerCacheFill) {
  const auto path = ScratchPath(u"big.ini");
  std::u16string text;
  for (int section = 0; section < 100; ++section) {
    text += u"[section" + std::u16string(1, static_cast<char16_t>(u'A' + section % 26)) + u"]\r\n";
    for (int key = 0; key < 10; ++key) text += u"  key = some value\r\n";
  }
  const auto bytes = Marked(text);
  WriteDeviceFile(path, bytes);
  WatchedFiles files(platform().files);
  auto watched = marvox::testing::With(platform(), files);
  EXPECT_EQ(marvox::testing::CallBody(watched, CeMyGetPrivateProfileString, Fields({u"missing", u"k", u"none", path})),
            StringReply(u"none"));
  const int fills = static_cast<int>((bytes.size() - 2 + 2047) / 2048);
  EXPECT_LE(files.calls[FileOp::Read], fills + 1) << "the fills and the end of the file";
  EXPECT_EQ(files.calls[FileOp::Seek], 0) << "the mark is passed over in the first fill";
  EXPECT_EQ(files.calls[FileOp::Open], 1) << "the first fill tells the encoding";
  EXPECT_EQ(files.calls[FileOp::Close], 1);
  EXPECT_EQ(files.calls[FileOp::Write], 0);
}

// A panel's small profile is one open, one read and one close: its first
// fill holds it whole, the mark told from it and passed over there.
TEST_F(ProfileReadTest, SmallFileLookupIsOneOpenOneReadOneClose) {
  const auto path = ScratchPath(u"small.ini");
  std::u16string text = u"[Display]\r\nBrightness=80\r\n[Section0200]\r\n";
  for (int key = 10; key < 50; ++key) text += u"Key0" + text::FromAscii(std::to_string(key)) + u"=value\r\n";
  text += u"[Section0399]\r\nKey000=value000\r\nKey001=value001\r\n";
  WriteDeviceFile(path, Marked(text));
  WatchedFiles files(platform().files);
  auto watched = marvox::testing::With(platform(), files);
  EXPECT_EQ(marvox::testing::CallBody(watched, CeMyGetPrivateProfileString,
                                      Fields({u"Section0399", u"Key001", u"none", path})),
            StringReply(u"value001"));
  EXPECT_EQ(files.calls[FileOp::Open], 1);
  EXPECT_EQ(files.calls[FileOp::Read], 1);
  EXPECT_EQ(files.calls[FileOp::Seek], 0);
  EXPECT_EQ(files.calls[FileOp::Close], 1);
}

}  // namespace
}  // namespace marvox::profile::testing
