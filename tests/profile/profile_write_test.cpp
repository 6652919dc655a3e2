#include "profile/profile_write.h"

#include <gtest/gtest.h>

#include "marvox/framework/cfile.h"
#include "profile/zel_stdio_file.h"
#include "profile_fixture.h"

namespace marvox::profile::testing {
namespace {

struct RewriteCase {
  const char* name;
  std::optional<std::string> before;  // nothing: no file
  std::u16string section, key, value;
  std::int32_t result;
  std::optional<std::string> after;
};

class RewriteTest : public ProfileTest, public ::testing::WithParamInterface<RewriteCase> {};

TEST_P(RewriteTest, SetsTheEntry) {
  const auto path = ScratchPath(u"panel.ini");
  if (GetParam().before) WriteDeviceFile(path, *GetParam().before);
  EXPECT_EQ(Write(GetParam().section, GetParam().key, GetParam().value, path), IntReply(GetParam().result));
  EXPECT_EQ(FileBytes(path), GetParam().after);
  EXPECT_FALSE(TemporaryFileLeft());
}

const std::u16string kLongLine = u"long=" + std::u16string(3000, u'x');

INSTANTIATE_TEST_SUITE_P(
    Files, RewriteTest,
    ::testing::ValuesIn(std::vector<RewriteCase>{
        {"FileMissing", std::nullopt, u"S", u"K", u"V", 1, Marked(u"[S]\r\nK=V\r\n")},
        {"FileEmpty", "", u"S", u"K", u"V", 1, Marked(u"\r\n[S]\r\nK=V\r\n")},
        {"SectionMissing", Marked(u"[a]\r\nx=1\r\n"), u"S", u"K", u"V", 1,
         Marked(u"[a]\r\nx=1\r\n\r\n[S]\r\nK=V\r\n")},
        {"KeyMissingBeforeTheNextHeader", Marked(u"[s]\r\n  a = 1  \r\n  [t] \r\nb=2\r\n"), u"s", u"k", u"v", 1,
         Marked(u"[s]\r\na = 1\r\nk=v\r\n[t]\r\nb=2\r\n")},
        {"KeyMissingInTheLastSection", Marked(u"[s]\r\na=1"), u"s", u"k", u"v", 1, Marked(u"[s]\r\na=1\r\nk=v\r\n")},
        {"EntryReplacedWholeInTheRequestsCase", Marked(u"[s]\r\n  Key = old ; note\r\nz=1\r\n"), u"s", u"key", u"new",
         1, Marked(u"[s]\r\nkey=new\r\nz=1\r\n")},
        {"HeaderWithBlanksMatchedAndCopiedAsItWas", Marked(u"  [Main]  \r\nx=1\r\n"), u"main", u"k", u"v", 1,
         Marked(u"  [Main]  \r\nx=1\r\nk=v\r\n")},
        {"LinesOfTheSectionTrimmedTheOthersAsRead",
         Marked(u"  ; top  \r\n[s]\r\n  ; note  \r\n\r\n k=old\r\n  tail  \r\n[s]\r\nk=later\r\n"), u"s", u"k", u"new", 1,
         Marked(u"  ; top  \r\n[s]\r\n; note\r\n\r\nk=new\r\n  tail  \r\n[s]\r\nk=later\r\n")},
        {"CommentWithTheKeyBeforeItsEqualsIsAnEntry", Marked(u"[s]\r\n;k=1\r\n"), u"s", u";k", u"2", 1,
         Marked(u"[s]\r\n;k=2\r\n")},
        {"LineStartingWithEqualsIsNoEntry", Marked(u"[s]\r\n= x\r\n"), u"s", u"", u"v", 1,
         Marked(u"[s]\r\n= x\r\n=v\r\n")},
        {"ValueWithLineFeed", Marked(u"[s]\r\n"), u"s", u"k", u"a\nb", 1, Marked(u"[s]\r\nk=a\r\nb\r\n")},
        {"ValueWithCarriageReturn", Marked(u"[s]\r\n"), u"s", u"k", u"a\rb", 1, Marked(u"[s]\r\nk=a\r\nb\r\n")},
        {"ValueWithSemicolonWrittenWhole", Marked(u"[s]\r\n"), u"s", u"k", u"a;b", 1, Marked(u"[s]\r\nk=a;b\r\n")},
        {"EightBitWithLineFeedsBecomesWide", "[s]\nk=old\nz=caf\xE9\n", u"s", u"k", u"new", 1,
         Marked(u"[s]\r\nk=new\r\nz=caf\u00E9\r\n")},
        {"SectionNameOf251TouchesNothing", Marked(u"[s]\r\n"), kSection251, u"k", u"v", 0, Marked(u"[s]\r\n")},
        {"SectionNameOf251CreatesNothing", std::nullopt, kSection251, u"k", u"v", 0, std::nullopt},
        {"LongLineSurvivesARewriteOfAnotherKey", Marked(u"[a]\r\n" + kLongLine + u"\r\n[s]\r\nk=1\r\n"), u"s", u"k",
         u"2", 1, Marked(u"[a]\r\n" + kLongLine + u"\r\n[s]\r\nk=2\r\n")},
        {"LongEntryIsReplacedWhole", Marked(u"[s]\r\n" + kLongLine + u"\r\nz=1\r\n"), u"s", u"long", u"short", 1,
         Marked(u"[s]\r\nlong=short\r\nz=1\r\n")},
    }),
    [](const auto& info) { return info.param.name; });

// Lookups see a line of more than 1023 characters as several lines. A line
// that shows them a header or the key past its first 1023 characters is
// matched as they see it, so that the value written is the one read back.
struct LongLineCase {
  const char* name;
  std::u16string before;
  std::u16string after;
};

class LongLineRewriteTest : public ProfileTest, public ::testing::WithParamInterface<LongLineCase> {};

TEST_P(LongLineRewriteTest, WrittenValueIsTheOneLookupsFind) {
  const auto path = ScratchPath(u"long.ini");
  WriteDeviceFile(path, Marked(GetParam().before));
  EXPECT_EQ(Write(u"s", u"k", u"new", path), IntReply(1));
  EXPECT_EQ(Lookup(u"s", u"k", u"none", path), StringReply(u"new"));
  EXPECT_EQ(FileBytes(path), Marked(GetParam().after));
}

const std::u16string kFill(1021, u'a');

INSTANTIATE_TEST_SUITE_P(
    Files, LongLineRewriteTest,
    ::testing::ValuesIn(std::vector<LongLineCase>{
        {"KeyPastTheFirst1023Characters", u"[s]\r\nx=" + kFill + u"k=old\r\n", u"[s]\r\nx=" + kFill + u"\r\nk=new\r\n"},
        {"HeaderPastTheFirst1023CharactersEndsTheSection", u"[s]\r\ny=" + kFill + u"[t]\r\nk=old\r\n",
         u"[s]\r\ny=" + kFill + u"\r\nk=new\r\n[t]\r\nk=old\r\n"},
        {"SectionPastTheFirst1023Characters", u"aa" + kFill + u"[s]\r\nk=old\r\n",
         u"aa" + kFill + u"\r\n[s]\r\nk=new\r\n"},
        {"HeaderSplitByThe1023rdCharacterIsNone", std::u16string(1022, u' ') + u"[s]\r\nk=old\r\n",
         std::u16string(1022, u' ') + u"[s]\r\nk=old\r\n\r\n[s]\r\nk=new\r\n"},
        {"LongLineOfTheSectionKeepsItsBlanks", u"[s]\r\n  " + kFill + u"xyk=1\r\n",
         u"[s]\r\n  " + kFill + u"xyk=1\r\nk=new\r\n"},
    }),
    [](const auto& info) { return info.param.name; });

class ProfileWriteTest : public ProfileTest {};

// The profile files of a device often live on a storage card, another volume
// than the temporary file's "\Windows": they are rewritten all the same.
TEST_F(ProfileWriteTest, FileOnAnotherVolumeIsRewritten) {
  const auto folder = OtherVolumeFolder();
  if (folder.empty()) GTEST_SKIP() << "this machine has no memory file system to stand for a second volume";
  const auto path = folder + u"card.ini";
  WriteDeviceFile(path, "[s]\r\nk=old\r\n");
  EXPECT_EQ(Write(u"s", u"k", u"new", path), IntReply(1));
  EXPECT_EQ(FileBytes(path), Marked(u"[s]\r\nk=new\r\n"));
  EXPECT_EQ(Write(u"t", u"k", u"v", folder + u"fresh.ini"), IntReply(1));
  EXPECT_EQ(FileBytes(folder + u"fresh.ini"), Marked(u"[t]\r\nk=v\r\n"));
  EXPECT_FALSE(TemporaryFileLeft());
  EXPECT_FALSE(std::filesystem::exists(HostPath(folder + u"QoboTemporary.tmp")));
}

TEST_F(ProfileWriteTest, WrittenValueReadsBack) {
  const auto path = ScratchPath(u"panel.ini");
  EXPECT_EQ(Write(u"Display", u"Brightness", u"80", path), IntReply(1));
  EXPECT_EQ(Write(u"Display", u"Name", u"  front ; panel", path), IntReply(1));
  EXPECT_EQ(LookupInt(u"display", u"brightness", u"0", path), IntReply(80));
  EXPECT_EQ(Lookup(u"DISPLAY", u"name", u"", path), StringReply(u"front"));
}

TEST_F(ProfileWriteTest, FilesThatCannotBeWrittenAnswerZero) {
  MakeDeviceFolder(ScratchPath(u"folder.ini"));
  EXPECT_EQ(Write(u"s", u"k", u"v", ScratchPath(u"folder.ini")), IntReply(0));
  EXPECT_EQ(Write(u"s", u"k", u"v", ScratchPath(u"missing\\panel.ini")), IntReply(0));
  EXPECT_FALSE(std::filesystem::exists(HostPath(ScratchPath(u"missing"))));
  EXPECT_FALSE(TemporaryFileLeft());
}

TEST_F(ProfileWriteTest, FileHeldByAWriterIsLeftAlone) {
  const auto path = ScratchPath(u"held.ini");
  const auto content = Marked(u"[s]\r\nk=1\r\n");
  WriteDeviceFile(path, content);
  CFile writer(platform().files);
  ASSERT_TRUE(writer.Open(path.c_str(), CFile::modeWrite | CFile::shareDenyWrite));
  EXPECT_EQ(Write(u"s", u"k", u"2", path), IntReply(0));
  writer.Close();
  EXPECT_EQ(FileBytes(path), content);
}

// Another rewrite holds the lock for longer than the call waits.
TEST_F(ProfileWriteTest, LockNotGotInTimeAnswersZero) {
  struct BusyLocks final : marvox::testing::ForwardingNamedLocks {
    using ForwardingNamedLocks::ForwardingNamedLocks;
    std::optional<platform::LockHandle> Acquire(std::u16string_view name,
                                                std::optional<std::chrono::milliseconds> timeout) override {
      asked = name;
      waited = timeout;
      return std::nullopt;
    }
    std::u16string asked;
    std::optional<std::chrono::milliseconds> waited;
  } locks(platform().locks);
  auto busy = marvox::testing::With(platform(), locks);
  const auto path = ScratchPath(u"busy.ini");
  WriteDeviceFile(path, Marked(u"[s]\r\nk=1\r\n"));
  EXPECT_EQ(marvox::testing::CallBody(busy, CeMyWritePrivateProfileString, Fields({u"s", u"k", u"2", path})), IntReply(0));
  EXPECT_EQ(locks.asked, kRewriteLockName);
  EXPECT_EQ(locks.waited, kRewriteLockWait);
  EXPECT_EQ(FileBytes(path), Marked(u"[s]\r\nk=1\r\n"));
}

// An earlier temporary file, left by whatever, is overwritten.
TEST_F(ProfileWriteTest, StaleTemporaryFileIsOverwritten) {
  WriteDeviceFile(kTemporaryFile, "stale bytes of another file");
  const auto path = ScratchPath(u"panel.ini");
  WriteDeviceFile(path, Marked(u"[s]\r\n"));
  EXPECT_EQ(Write(u"s", u"k", u"v", path), IntReply(1));
  EXPECT_EQ(FileBytes(path), Marked(u"[s]\r\nk=v\r\n"));
  EXPECT_FALSE(TemporaryFileLeft());
}

// So is a copy beside a file on another volume that a stopped rewrite left,
// and longer than the new content.
TEST_F(ProfileWriteTest, StaleCopyBesideAFileOnAnotherVolumeIsOverwritten) {
  const auto folder = OtherVolumeFolder();
  if (folder.empty()) GTEST_SKIP() << "this machine has no memory file system to stand for a second volume";
  const auto path = folder + u"card.ini";
  WriteDeviceFile(path, Marked(u"[s]\r\n"));
  WriteDeviceFile(path + u".QoboTemporary.tmp", "stale bytes of a copy that a stopped rewrite left behind");
  EXPECT_EQ(Write(u"s", u"k", u"v", path), IntReply(1));
  EXPECT_EQ(FileBytes(path), Marked(u"[s]\r\nk=v\r\n"));
  EXPECT_FALSE(std::filesystem::exists(HostPath(path + u".QoboTemporary.tmp")));
  EXPECT_FALSE(TemporaryFileLeft());
}

struct FaultCase {
  const char* name;
  FileOp op;
  bool shortWrite;
  bool fileExists;
  bool onAnotherVolume = false;
};

class RewriteFaultTest : public ProfileTest, public ::testing::WithParamInterface<FaultCase> {};

// For every k: the k-th such operation of a rewrite fails. The file is then
// either as it was or as the rewrite makes it, the answer is 1 exactly when
// it is the new one, no temporary file is left and every file is closed.
TEST_P(RewriteFaultTest, FileIsOldOrNewAndTheAnswerSaysWhich) {
  const auto folder = GetParam().onAnotherVolume ? OtherVolumeFolder() : ScratchPath(u"");
  if (folder.empty()) GTEST_SKIP() << "this machine has no memory file system to stand for a second volume";
  const auto path = folder + u"faulty.ini";
  std::optional<std::string> before;
  if (GetParam().fileExists) {
    std::u16string text = u"[first]\r\n";
    for (int line = 0; line < 200; ++line) text += u"  key" + std::u16string(1, u'a' + line % 26) + u" = a value\r\n";
    before = Marked(text + u"[s]\r\nk=old\r\n");
  }
  const auto reset = [&] {
    std::filesystem::remove(HostPath(path));
    if (before) WriteDeviceFile(path, *before);
  };
  reset();
  ASSERT_EQ(Write(u"s", u"k", u"new", path), IntReply(1));
  const auto after = FileBytes(path);
  int nth = 1;
  for (;; ++nth) {
    reset();
    WatchedFiles files(platform().files);
    files.fault = WatchedFiles::Fault{GetParam().op, nth, GetParam().shortWrite};
    auto faulty = marvox::testing::With(platform(), files);
    const auto reply = marvox::testing::CallBody(faulty, CeMyWritePrivateProfileString, Fields({u"s", u"k", u"new", path}));
    const auto now = FileBytes(path);
    EXPECT_TRUE(now == before || now == after) << "fault " << nth;
    EXPECT_EQ(reply, IntReply(now == after ? 1 : 0)) << "fault " << nth;
    EXPECT_FALSE(TemporaryFileLeft()) << "fault " << nth;
    EXPECT_FALSE(std::filesystem::exists(HostPath(path + u".QoboTemporary.tmp"))) << "fault " << nth;
    EXPECT_EQ(files.openHandles, 0) << "fault " << nth;
    if (!files.fired) break;
    EXPECT_EQ(reply, IntReply(0)) << "fault " << nth;
  }
  EXPECT_GT(nth, 1) << "no fault fired";
}

INSTANTIATE_TEST_SUITE_P(Operations, RewriteFaultTest,
                         ::testing::ValuesIn(std::vector<FaultCase>{
                             {"WriteFails", FileOp::Write, false, true},
                             {"WriteIsShort", FileOp::Write, true, true},
                             {"ReadFails", FileOp::Read, false, true},
                             {"FlushFails", FileOp::Flush, false, true},
                             {"CloseFails", FileOp::Close, false, true},
                             {"ReplaceFails", FileOp::Replace, false, true},
                             {"WriteOfANewFileFails", FileOp::Write, false, false},
                             {"ReplaceOfANewFileFails", FileOp::Replace, false, false},
                             {"WriteFailsOnAnotherVolume", FileOp::Write, false, true, true},
                             {"ReadFailsOnAnotherVolume", FileOp::Read, false, true, true},
                             {"FlushFailsOnAnotherVolume", FileOp::Flush, false, true, true},
                             {"CloseFailsOnAnotherVolume", FileOp::Close, false, true, true},
                             {"ReplaceFailsOnAnotherVolume", FileOp::Replace, false, true, true},
                             {"WriteOfANewFileFailsOnAnotherVolume", FileOp::Write, false, false, true},
                         }),
                         [](const auto& info) { return info.param.name; });

// One write per buffer, not per line.
TEST_F(ProfileWriteTest, CopyIsWrittenABufferAtATime) {
  const auto path = ScratchPath(u"big.ini");
  std::u16string text = u"[s]\r\n";
  for (int line = 0; line < 500; ++line) text += u"key = a value of some length\r\n";
  WriteDeviceFile(path, Marked(text));
  WatchedFiles files(platform().files);
  auto watched = marvox::testing::With(platform(), files);
  EXPECT_EQ(marvox::testing::CallBody(watched, CeMyWritePrivateProfileString, Fields({u"s", u"new", u"1", path})), IntReply(1));
  const auto size = FileBytes(path).value_or("").size();
  EXPECT_LE(files.calls[FileOp::Write], static_cast<int>(size / CZelStdioFile::kWriteBufferBytes + 1));
  EXPECT_EQ(files.calls[FileOp::Replace], 1);
  EXPECT_EQ(files.calls[FileOp::Flush], 1);
}

}  // namespace
}  // namespace marvox::profile::testing
