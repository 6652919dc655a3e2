#include <gtest/gtest.h>

#include <map>
#include <sstream>

#include "marvox/host_platform/host_modules.h"
#include "marvox/host_platform/host_processes.h"
#include "marvox/text/utf16.h"
#include "profile_fixture.h"

namespace marvox::profile::testing {
namespace {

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

class ConcurrentWritesTest : public ProfileTest {};

// Every write that answered 1 is in the file at the end, none that answered
// 0 is, and the file is whole.
TEST_F(ConcurrentWritesTest, NoWriteThatAnsweredOneIsLost) {
  const auto file = ScratchPath(u"shared.ini");
  const auto program = platform::ThisProgramFolder() / platform::ExecutableFileName("profile_writer");
  std::vector<std::unique_ptr<platform::HostProcess>> writers;
  for (int writer = 0; writer < kWriters; ++writer) {
    auto started = platform::HostProcess::Start(
        program, {*text::ToUtf8(file), std::to_string(writer), std::to_string(kKeysEach),
                  HostPath(ScratchPath(u"results-" + text::FromAscii(std::to_string(writer)))).string()});
    ASSERT_TRUE(started) << program.string();
    writers.push_back(std::move(started));
  }
  for (const auto& writer : writers) EXPECT_EQ(writer->WaitForExit(std::chrono::minutes(2)), 0);

  std::map<std::string, std::string> answeredOne;
  int answers = 0;
  for (int writer = 0; writer < kWriters; ++writer) {
    std::ifstream results(HostPath(ScratchPath(u"results-" + text::FromAscii(std::to_string(writer)))));
    std::string key, value;
    int answer = -1;
    while (results >> key >> value >> answer) {
      ++answers;
      EXPECT_TRUE(answer == 0 || answer == 1) << key;
      if (answer == 1) answeredOne[key] = value;
    }
  }
  EXPECT_EQ(answers, kWriters * kKeysEach);
  // With the lock each write waits its turn; none should time out.
  EXPECT_EQ(answeredOne.size(), static_cast<std::size_t>(kWriters * kKeysEach));
  EXPECT_EQ(EntriesOf(FileBytes(file).value_or("")), answeredOne);
  EXPECT_FALSE(TemporaryFileLeft());
}

}  // namespace
}  // namespace marvox::profile::testing
