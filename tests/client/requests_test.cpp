#include "requests.h"

#include <gtest/gtest.h>

#include <functional>

#include "module_calls.h"

namespace marvox::client {
namespace {

using testing::Concat;
using testing::Utf16;

const Bytes kZeroUnit{0, 0};

struct RequestCase {
  const char* name;
  std::function<Bytes()> build;
  Bytes expected;
};

class RequestTest : public ::testing::TestWithParam<RequestCase> {};

TEST_P(RequestTest, HasTheBytesTheCallTakes) { EXPECT_EQ(GetParam().build(), GetParam().expected); }

INSTANTIATE_TEST_SUITE_P(
    Calls, RequestTest,
    ::testing::ValuesIn(std::vector<RequestCase>{
        {"PostMessage", [] { return PostMessageRequest("1363", "2", "0"); }, Utf16(u"1363\t2\t0")},
        {"PostMessageInHex", [] { return PostMessageRequest("0x553", "0X2", "0"); }, Utf16(u"1363\t2\t0")},
        {"PostMessageNegative", [] { return PostMessageRequest("-1", "+5", "-2147483648"); },
         Utf16(u"-1\t5\t-2147483648")},
        {"PostMessageAllBitsSet", [] { return PostMessageRequest("4294967295", "2147483648", "0xFFFFFFFF"); },
         Utf16(u"-1\t-2147483648\t-1")},
        {"StartRuntimeFromDirectory", [] { return StartRuntimeRequest("\\Storage Card\\Marvox"); },
         Concat(Utf16(u"\\Storage Card\\Marvox\\"), kZeroUnit)},
        {"StartRuntimeFromDirectoryWithItsBackslash", [] { return StartRuntimeRequest("\\Marvox\\"); },
         Concat(Utf16(u"\\Marvox\\"), kZeroUnit)},
        {"StartRuntimeExecutable", [] { return StartRuntimeRequest("\\Windows\\marvox.Exe"); },
         Concat(Utf16(u"\\Windows\\marvox.Exe"), kZeroUnit)},
        {"StartRuntimeEmptyDirectory", [] { return StartRuntimeRequest(""); }, kZeroUnit},
        {"StartRuntimeNonAscii", [] { return StartRuntimeRequest("\\Prüfstand"); },
         Concat(Utf16(u"\\Pr\u00FCfstand\\"), kZeroUnit)},
        {"StartTask", [] { return StartTaskRequest("\\Marvox", "Pump"); }, Utf16(u"\\Marvox\\\tPump")},
        {"StartTaskWithoutDirectory", [] { return StartTaskRequest("", "Pump"); }, Utf16(u"\tPump")},
        {"EndTask", [] { return EndTaskRequest("Pump"); }, Concat(Utf16(u"Pump"), kZeroUnit)},
        {"CheckTasks", [] { return CheckTasksRequest({"A", "B"}); }, Utf16(u"A\tB\t")},
        {"CheckTasksWithAnEmptyName", [] { return CheckTasksRequest({"", "B"}); }, Utf16(u"\tB\t")},
        {"CheckTasks256", [] { return CheckTasksRequest(std::vector<std::string>(256, "T")); },
         [] {
           Bytes all;
           for (int i = 0; i < 256; ++i) all = Concat(all, Utf16(u"T\t"));
           return all;
         }()},
        {"ProfileRead", [] { return ProfileReadRequest("\\panel.ini", "Display", "Brightness", "50"); },
         Utf16(u"Display\tBrightness\t50\t\\panel.ini")},
        {"ProfileReadWithoutDefault", [] { return ProfileReadRequest("\\panel.ini", "Display", "Brightness", ""); },
         Utf16(u"Display\tBrightness\t\t\\panel.ini")},
        {"ProfileReadNumber", [] { return ProfileReadNumberRequest("\\p.ini", "S", "K", "-7"); },
         Utf16(u"S\tK\t-7\t\\p.ini")},
        {"ProfileWrite", [] { return ProfileWriteRequest("\\panel.ini", "Display", "Brightness", "80 ; bright"); },
         Utf16(u"Display\tBrightness\t80 ; bright\t\\panel.ini")},
        {"RegistryShortRootKey", [] { return RegistryRequest("HKLM", "Software\\Marvox", "", "Greeting", ""); },
         Utf16(u"HKEY_LOCAL_MACHINE\tSoftware\\Marvox\t\tGreeting\t")},
        {"RegistryRootKeyAsTyped", [] { return RegistryRequest("hkey_users", "S", "Sub", "", "data"); },
         Utf16(u"hkey_users\tS\tSub\t\tdata")},
        {"RegistryUnknownRootKeyAsTyped", [] { return RegistryRequest("HKEY_NOWHERE", "S", "", "N", "D"); },
         Utf16(u"HKEY_NOWHERE\tS\t\tN\tD")},
        {"SaveRegistry", [] { return SaveRegistryRequest("\\Windows\\registry.bak"); },
         Concat(Utf16(u"\\Windows\\registry.bak"), kZeroUnit)},
        {"RegisterCom", [] { return RegisterComRequest("\\Windows\\server.dll"); },
         Concat(Utf16(u"\\Windows\\server.dll"), kZeroUnit)},
        {"PathOf260Characters", [] { return SaveRegistryRequest(std::string(260, 'p')); },
         Concat(Utf16(std::u16string(260, u'p')), kZeroUnit)},
    }),
    [](const auto& info) { return info.param.name; });

struct RefusedCase {
  const char* name;
  std::function<Bytes()> build;
  const char* why;
};

class RefusedRequestTest : public ::testing::TestWithParam<RefusedCase> {};

TEST_P(RefusedRequestTest, SaysWhy) {
  try {
    GetParam().build();
    ADD_FAILURE() << "built a request";
  } catch (const UsageError& error) {
    EXPECT_NE(std::string(error.what()).find(GetParam().why), std::string::npos) << error.what();
  }
}

INSTANTIATE_TEST_SUITE_P(
    Words, RefusedRequestTest,
    ::testing::ValuesIn(std::vector<RefusedCase>{
        {"MessageWithLetters", [] { return PostMessageRequest("12x", "0", "0"); }, "must be a 32-bit number"},
        {"MessageBeyond32Bits", [] { return PostMessageRequest("4294967296", "0", "0"); }, "must be a 32-bit number"},
        {"NegativeBeyond32Bits", [] { return PostMessageRequest("-2147483649", "0", "0"); }, "must be a 32-bit number"},
        {"EmptyWParam", [] { return PostMessageRequest("16", "", "0"); }, "wParam must be"},
        {"PathOf261Characters", [] { return StartRuntimeRequest(std::string(260, 'p') + ".exe"); },
         "at most 260"},
        {"DirectoryPastItsRoom", [] { return StartTaskRequest(std::string(250, 'd'), "Pump"); }, "at most"},
        {"TaskNameWithATab", [] { return StartTaskRequest("\\M\\", "Pu\tmp"); }, "cannot hold a TAB"},
        {"TaskNameOf256Characters", [] { return EndTaskRequest(std::string(256, 't')); }, "at most 255"},
        {"EndTaskWithATab", [] { return EndTaskRequest("a\tb"); }, "cannot hold a TAB"},
        {"MoreThan256Tasks", [] { return CheckTasksRequest(std::vector<std::string>(257, "T")); }, "at most 256"},
        {"SectionOf251Characters", [] { return ProfileReadRequest("\\p.ini", std::string(251, 's'), "k", ""); },
         "at most 250"},
        {"DefaultOf257Characters", [] { return ProfileReadRequest("\\p.ini", "s", "k", std::string(257, 'd')); },
         "at most 256"},
        {"NumberDefaultNotANumber", [] { return ProfileReadNumberRequest("\\p.ini", "s", "k", "seven"); },
         "must be a 32-bit number"},
        {"ValueWithALineEnd", [] { return ProfileWriteRequest("\\p.ini", "s", "k", "a\n[other]"); },
         "cannot hold a line end"},
        {"KeyWithAnEqualsSign", [] { return ProfileWriteRequest("\\p.ini", "s", "k=v", "x"); }, "cannot hold \"=\""},
        {"RegistryDataWithATab", [] { return RegistryRequest("HKLM", "S", "", "N", "a\tb"); }, "cannot hold a TAB"},
        {"NotUtf8", [] { return SaveRegistryRequest("\\reg\xFF"); }, "not valid UTF-8"},
    }),
    [](const auto& info) { return info.param.name; });

}  // namespace
}  // namespace marvox::client
