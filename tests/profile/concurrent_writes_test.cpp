#include <gtest/gtest.h>

#include <map>
#include <sstream>

#include "marvox/host_platform/host_modules.h"
#include "marvox/host_platform/host_processes.h"
#include "marvox/text/utf16.h"
#include "profile_fixture.h"
#include "stand_in_runtime.h"

namespace marvox::profile::testing {
namespace {

namespace fs = std::filesystem;

constexpr int kWriters = 8;
constexpr int kKeysEach = 100;

// The entries of a file written only by rewrites of section [shared]:
// key to value; the test fails when any line is not such an entry.
std::map<std::string, std::string> EntriesOf(const std::string& bytes) {
  std::map<std::string, std::string> entries;
  EXPECT_EQ(bytes.substr(0, 2), "\xFF\xFE");
  std::string text;
  for (std::size_t i = 2; i + 1 < bytes.size(); i += 2) {
    EXPECT_EQ(bytes[i + 1], 0) << "at byte " << i;
    text += bytes[i];
  }
  std::istringstream lines(text);
  std::string line;
  EXPECT_TRUE(std::getline(lines, line) && line == "[shared]\r");
  while (std::getline(lines, line)) {
    EXPECT_TRUE(line.ends_with('\r')) << line;
    const auto equals = line.find('=');
    EXPECT_NE(equals, std::string::npos) << line;
    if (equals == std::string::npos) continue;
    const auto [at, added] = entries.emplace(line.substr(0, equals), line.substr(equals + 1, line.size() - equals - 2));
    EXPECT_TRUE(added) << "twice: " << at->first;
  }
  return entries;
}

class ConcurrentWritesTest : public ProfileTest {
protected:
  fs::path Results(int writer) const {
    return HostPath(ScratchPath(u"results-" + text::FromAscii(std::to_string(writer))));
  }

  // kWriters writers of kKeysEach keys each, all at once into one file.
  std::vector<std::unique_ptr<platform::HostProcess>> StartWriters(const std::u16string& file) const {
    const auto program = platform::ThisProgramFolder() / platform::ExecutableFileName("profile_writer");
    std::vector<std::unique_ptr<platform::HostProcess>> writers;
    for (int writer = 0; writer < kWriters; ++writer) {
      auto started = platform::HostProcess::Start(
          program, {*text::ToUtf8(file), std::to_string(writer), std::to_string(kKeysEach), Results(writer).string()});
      EXPECT_TRUE(started) << program.string();
      if (started) writers.push_back(std::move(started));
    }
    return writers;
  }

  // The key and value of every write of one writer that answered 1; fails
  // when it did not give an answer for each of its keys.
  std::map<std::string, std::string> AnsweredOne(int writer) const {
    std::map<std::string, std::string> answeredOne;
    std::ifstream results(Results(writer));
    std::string key, value;
    int answer = -1, answers = 0;
    while (results >> key >> value >> answer) {
      ++answers;
      EXPECT_TRUE(answer == 0 || answer == 1) << key;
      if (answer == 1) answeredOne[key] = value;
    }
    EXPECT_EQ(answers, kKeysEach) << "writer " << writer;
    return answeredOne;
  }
};

// Every write that answered 1 is in the file at the end, none that answered
// 0 is, and the file is whole.
TEST_F(ConcurrentWritesTest, NoWriteThatAnsweredOneIsLost) {
  const auto file = ScratchPath(u"shared.ini");
  const auto writers = StartWriters(file);
  ASSERT_EQ(writers.size(), static_cast<std::size_t>(kWriters));
  for (const auto& writer : writers) EXPECT_EQ(writer->WaitForExit(std::chrono::minutes(2)), 0);

  std::map<std::string, std::string> answeredOne;
  for (int writer = 0; writer < kWriters; ++writer) answeredOne.merge(AnsweredOne(writer));
  // With the lock each write waits its turn; none should time out.
  EXPECT_EQ(answeredOne.size(), static_cast<std::size_t>(kWriters * kKeysEach));
  EXPECT_EQ(EntriesOf(FileBytes(file).value_or("")), answeredOne);
  EXPECT_FALSE(TemporaryFileLeft());
}

// A writer killed in the middle of its writes, holding the device-wide lock
// or waiting for it, keeps no other writer waiting and takes none of their
// writes with it; the file stays whole, with whole entries of its own. On
// the simulated device it makes none of their writes fail. (Windows hands an
// abandoned mutex on before it closes the dead process's files, so there the
// write right after the death may find the temporary file still open, and
// answer 0.)
TEST_F(ConcurrentWritesTest, AKilledWriterLosesNoOtherWrite) {
  const auto file = ScratchPath(u"shared.ini");
  const auto writers = StartWriters(file);
  ASSERT_EQ(writers.size(), static_cast<std::size_t>(kWriters));
  const std::string killedsKey = "w0k";
  ASSERT_TRUE(marvox::testing::Eventually([&] {
    const auto bytes = FileBytes(file);
    return bytes && EntriesOf(*bytes).contains(killedsKey + "0");
  }));
  writers[0]->Kill();
  for (int writer = 1; writer < kWriters; ++writer) EXPECT_EQ(writers[writer]->WaitForExit(std::chrono::minutes(2)), 0);

  std::map<std::string, std::string> othersAnsweredOne;
  for (int writer = 1; writer < kWriters; ++writer) othersAnsweredOne.merge(AnsweredOne(writer));
  if (marvox::testing::OnSimulatedDevice()) {
    EXPECT_EQ(othersAnsweredOne.size(), static_cast<std::size_t>((kWriters - 1) * kKeysEach));
  }
  auto entries = EntriesOf(FileBytes(file).value_or(""));
  std::erase_if(entries, [&](const auto& entry) {
    const auto& [key, value] = entry;
    if (!key.starts_with(killedsKey)) return false;
    EXPECT_EQ(value, "v0_" + key.substr(killedsKey.size()));
    return true;
  });
  EXPECT_EQ(entries, othersAnsweredOne);
}

}  // namespace
}  // namespace marvox::profile::testing
