#include "profile/zel_stdio_file.h"

#include <gtest/gtest.h>

#include <vector>

#include "profile_fixture.h"

namespace marvox::profile::testing {
namespace {

constexpr std::uint32_t kCreate = CFile::modeWrite | CFile::shareDenyWrite | CFile::modeCreate;
constexpr std::uint32_t kRead = CFile::modeRead | CFile::shareDenyWrite;

class TextFileTest : public ProfileTest {
protected:
  // Every line that a buffer of count characters gives, in order.
  std::vector<std::u16string> Lines(std::u16string_view path, std::uint32_t count = 1024) {
    CZelStdioFile file(platform());
    EXPECT_TRUE(file.Open(std::u16string(path).c_str(), kRead));
    std::vector<std::u16string> lines;
    std::vector<char16_t> buffer(count + 1, u'#');
    while (file.ReadString(buffer.data(), count)) lines.emplace_back(buffer.data());
    return lines;
  }

  std::string Written(std::initializer_list<std::u16string_view> texts) {
    const auto path = ScratchPath(u"written.ini");
    CZelStdioFile file(platform());
    EXPECT_TRUE(file.Open(path.c_str(), kCreate));
    for (const auto text : texts) file.WriteString(std::u16string(text).c_str());
    file.Close();
    return FileBytes(path).value_or("(missing)");
  }
};

TEST_F(TextFileTest, CreatedFileStartsWithTheMark) {
  EXPECT_EQ(Written({u"[a]\n"}), std::string("\xFF\xFE[\0a\0]\0\r\0\n\0", 12));
  EXPECT_EQ(Written({}), "\xFF\xFE");
}

struct WriteCase {
  const char* name;
  std::u16string text;
  std::u16string stored;
};

class WriteLineTest : public TextFileTest, public ::testing::WithParamInterface<WriteCase> {};

TEST_P(WriteLineTest, EveryCrAndLfEndsALine) { EXPECT_EQ(Written({GetParam().text}), Marked(GetParam().stored)); }

INSTANTIATE_TEST_SUITE_P(Texts, WriteLineTest,
                         ::testing::ValuesIn(std::vector<WriteCase>{
                             {"CrLfWritesTwoLineEnds", u"x\r\ny", u"x\r\n\r\ny"},
                             {"LoneCr", u"a\rb", u"a\r\nb"},
                             {"LoneLf", u"a\nb", u"a\r\nb"},
                             {"TrailingLf", u"k=v\n", u"k=v\r\n"},
                             {"NoLineEnd", u"tail", u"tail"},
                         }),
                         [](const auto& info) { return info.param.name; });

struct ReadCase {
  const char* name;
  std::string bytes;
  bool wide;
  std::vector<std::u16string> lines;
};

class ReadLineTest : public TextFileTest, public ::testing::WithParamInterface<ReadCase> {};

TEST_P(ReadLineTest, TellsTheEncodingAndSplitsLines) {
  const auto path = ScratchPath(u"read.ini");
  WriteDeviceFile(path, GetParam().bytes);
  CZelStdioFile file(platform());
  ASSERT_TRUE(file.Open(path.c_str(), kRead));
  EXPECT_EQ(file.IsWide(), GetParam().wide);
  EXPECT_EQ(Lines(path), GetParam().lines);
}

INSTANTIATE_TEST_SUITE_P(
    Files, ReadLineTest,
    ::testing::ValuesIn(std::vector<ReadCase>{
        {"EightBitWithCrLf", "k=v\r\nx", false, {u"k=v", u"x"}},
        {"EightBitInTheDevicesCodePage", "k=caf\xE9\n\x80", false, {u"k=caf\u00E9", u"\u20AC"}},
        {"WideWithMark", Marked(u"[s]\r\nk=v\r\n"), true, {u"[s]", u"k=v"}},
        {"WideWithoutMark", Utf16Text(u"k=v\nx"), true, {u"k=v", u"x"}},
        {"WideWithoutMarkFirstCharacterAbove255IsEightBit", Utf16Text(u"\u4E2D\n"), false, {u"-N"}},
        {"FeFfIsEightBit", "\xFE\xFFk\n", false, {u"\u00FE\u00FFk"}},
        {"EmptyFileIsWideWithNoLine", "", true, {}},
        {"OneByteIsWideWithNoLine", "k", true, {}},
        {"LoneCrIsDroppedAndEndsNothing", "a\rb\nc", false, {u"ab", u"c"}},
        {"EmptyLinesAreLines", "\n\r\nx\n", false, {u"", u"", u"x"}},
        {"NulIsDroppedFromEightBitText", std::string("ab\0c\nd", 6), false, {u"abc", u"d"}},
        {"NulIsDroppedFromWideText", Marked(std::u16string(u"a\0b\r\nc", 6)), true, {u"ab", u"c"}},
    }),
    [](const auto& info) { return info.param.name; });

TEST_F(TextFileTest, LongLineComesInParts) {
  const auto path = ScratchPath(u"long.ini");
  WriteDeviceFile(path, Marked(std::u16string(2000, u'x') + u"\r\nnext"));
  const std::vector<std::u16string> parts = {std::u16string(1023, u'x'), std::u16string(977, u'x'), u"next"};
  EXPECT_EQ(Lines(path), parts);
  const std::vector<std::u16string> none;
  EXPECT_EQ(Lines(path, 1), none) << "a single character leaves no room";
}

TEST_F(TextFileTest, StringReaderTakesWholeLines) {
  const auto path = ScratchPath(u"long.ini");
  const std::u16string line(5000, u'y');
  WriteDeviceFile(path, Marked(line + u"\r\n\r\nlast"));
  CZelStdioFile file(platform());
  ASSERT_TRUE(file.Open(path.c_str(), kRead));
  std::u16string read;
  ASSERT_TRUE(file.ReadString(read));
  EXPECT_EQ(read, line);
  ASSERT_TRUE(file.ReadString(read));
  EXPECT_EQ(read, u"");
  ASSERT_TRUE(file.ReadString(read));
  EXPECT_EQ(read, u"last");
  EXPECT_FALSE(file.ReadString(read));
}

TEST_F(TextFileTest, OpenWithoutTruncatingKeepsTheEncoding) {
  const auto path = ScratchPath(u"kept.ini");
  WriteDeviceFile(path, "k=v\n");
  CZelStdioFile file(platform());
  ASSERT_TRUE(file.Open(path.c_str(), CFile::modeReadWrite | CFile::modeCreate | CFile::modeNoTruncate));
  EXPECT_FALSE(file.IsWide());
  EXPECT_THROW(file.WriteString(u"x"), CFileException) << "8-bit text is not written";
  file.Close();
  EXPECT_EQ(FileBytes(path), "k=v\n");
  EXPECT_FALSE(file.Open(ScratchPath(u"missing\\x.ini").c_str(), kCreate));
  EXPECT_FALSE(file.IsOpen());
}

// The reader seeks back after every line feed; inside the cached bytes such a
// seek and the reads after it cost no platform call.
TEST_F(TextFileTest, SeekInsideTheCacheIsAnsweredFromIt) {
  const auto path = ScratchPath(u"cached.ini");
  WriteDeviceFile(path, Marked(u"one\r\ntwo\r\nthree\r\n"));
  WatchedFiles files(platform().files);
  auto watched = marvox::testing::With(platform(), files);
  CZelStdioFile file(watched);
  ASSERT_TRUE(file.Open(path.c_str(), kRead));
  std::uint8_t bytes[4];
  ASSERT_EQ(file.Read(bytes, 4), 4u);
  const auto reads = files.calls[FileOp::Read];
  const auto seeks = files.calls[FileOp::Seek];
  EXPECT_EQ(file.Seek(2, CFile::begin), 2u);
  EXPECT_EQ(file.GetLogicalPosition(), 2u);
  ASSERT_EQ(file.Read(bytes, 2), 2u);
  EXPECT_EQ(bytes[0], 'o');
  EXPECT_EQ(file.Seek(12, CFile::begin), 12u);
  ASSERT_EQ(file.Read(bytes, 2), 2u);
  EXPECT_EQ(bytes[0], 't');
  EXPECT_EQ(files.calls[FileOp::Read], reads);
  EXPECT_EQ(files.calls[FileOp::Seek], seeks);
  EXPECT_THROW(file.Seek(-1, CFile::begin), CFileException) << "before the start, as the system refuses it";
}

TEST_F(TextFileTest, WritesGoOutABufferAtATime) {
  WatchedFiles files(platform().files);
  auto watched = marvox::testing::With(platform(), files);
  const auto path = ScratchPath(u"buffered.ini");
  CZelStdioFile file(watched);
  ASSERT_TRUE(file.Open(path.c_str(), kCreate));
  const std::u16string line = u"key=value of twenty\n";
  for (int i = 0; i < 1000; ++i) file.WriteString(line.c_str());
  file.Close();
  const std::size_t size = 2 + 1000 * (line.size() + 1) * 2;
  EXPECT_EQ(FileBytes(path).value_or("").size(), size);
  EXPECT_LE(files.calls[FileOp::Write], static_cast<int>(size / CZelStdioFile::kWriteBufferBytes + 1));
}

struct RaiseCase {
  const char* name;
  WatchedFiles::Fault fault;
  CFileException::Cause cause;
};

class FileErrorTest : public TextFileTest, public ::testing::WithParamInterface<RaiseCase> {};

// What the platform reports comes back as the framework's file exception;
// a write that stores less than asked is a full disk.
TEST_P(FileErrorTest, PlatformFailureRaises) {
  const auto path = ScratchPath(u"raise.ini");
  WriteDeviceFile(path, Marked(u"x\r\n"));
  WatchedFiles files(platform().files);
  files.fault = GetParam().fault;
  auto watched = marvox::testing::With(platform(), files);
  try {
    CZelStdioFile file(watched);
    if (GetParam().fault.op == FileOp::Write) {
      ASSERT_TRUE(file.Open(path.c_str(), kCreate));
      file.WriteString(u"x\n");
      file.Close();
    } else {
      ASSERT_TRUE(file.Open(path.c_str(), kRead));
      std::u16string line;
      while (file.ReadString(line)) {
      }
      file.Close();
    }
    ADD_FAILURE() << "nothing was raised";
  } catch (const CFileException& error) {
    EXPECT_EQ(error.m_cause, GetParam().cause);
    EXPECT_EQ(error.m_strFileName, path);
  }
  EXPECT_TRUE(files.fired);
  EXPECT_EQ(files.openHandles, 0);
}

INSTANTIATE_TEST_SUITE_P(Faults, FileErrorTest,
                         ::testing::ValuesIn(std::vector<RaiseCase>{
                             {"ReadError", {FileOp::Read, 2}, CFileException::hardIO},
                             {"WriteError", {FileOp::Write, 1}, CFileException::diskFull},
                             {"ShortWrite", {FileOp::Write, 1, true}, CFileException::diskFull},
                             {"CloseError", {FileOp::Close, 1}, CFileException::hardIO},
                         }),
                         [](const auto& info) { return info.param.name; });

}  // namespace
}  // namespace marvox::profile::testing
