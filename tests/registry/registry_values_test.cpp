#include <optional>

#include "registry/registry_calls.h"
#include "registry_fixture.h"

namespace marvox::registry {
namespace {

using testing::Concat;
using testing::Utf16;

Bytes ReadReply(char status, std::u16string_view text = u"") {
  return Concat(Concat({6, static_cast<std::uint8_t>(status)}, Utf16(text)), {0, 0});
}

Bytes WriteReply(char status) { return {6, static_cast<std::uint8_t>(status)}; }

// ---- Root-key names

struct RootCase {
  const char* name;
  std::u16string_view rootName;
  std::optional<platform::RegistryKey> handle;  // nothing: not a root-key name
};

class RootKeyTest : public RegistryTest, public ::testing::WithParamInterface<RootCase> {};

TEST_P(RootKeyTest, ReadOpensTheNamedRootOrNothing) {
  JournalRegistry registry(platform().registry);
  auto journaled = testing::With(platform(), registry);
  const auto reply = testing::CallBody(journaled, CeGetRegValue, Fields({GetParam().rootName, ScratchKey(), u"", u"Absent"}));
  if (!GetParam().handle) {
    EXPECT_EQ(reply, ReadReply('1'));
    EXPECT_TRUE(registry.journal.empty()) << registry.journal.front();
    return;
  }
  EXPECT_EQ(reply, ReadReply('2'));  // the key does not exist
  ASSERT_FALSE(registry.journal.empty());
  EXPECT_EQ(registry.journal.front(), "open " + Hex(*GetParam().handle) + " " + Utf8(ScratchKey()) + " access 1");
}

TEST_P(RootKeyTest, WriteStoresUnderTheNamedRootOrNothing) {
  const auto reply = Module().Call("CeSetRegValue", Fields({GetParam().rootName, ScratchKey(), u"", u"Name", u"text"}));
  if (!GetParam().handle) {
    EXPECT_EQ(reply, WriteReply('1'));
    for (const auto& root : platform::kPredefinedKeys) EXPECT_FALSE(StoredValue(root.handle, ScratchKey(), u"Name"));
    return;
  }
  EXPECT_EQ(reply, WriteReply('0'));
  const auto stored = StoredValue(*GetParam().handle, ScratchKey(), u"Name");
  ASSERT_TRUE(stored);
  EXPECT_EQ(stored->second, Concat(Utf16(u"text"), {0, 0}));
}

INSTANTIATE_TEST_SUITE_P(Names, RootKeyTest,
                         ::testing::ValuesIn(std::vector<RootCase>{
                             {"ClassesRoot", u"HKEY_CLASSES_ROOT", kClassesRoot},
                             {"CurrentUser", u"HKEY_CURRENT_USER", kCurrentUser},
                             {"LocalMachine", u"HKEY_LOCAL_MACHINE", kLocalMachine},
                             {"Users", u"HKEY_USERS", kUsers},
                             {"LowerCase", u"hkey_local_machine", kLocalMachine},
                             {"MixedCase", u"Hkey_Local_Machine", kLocalMachine},
                             {"ZeroUnitEndsTheName", std::u16string_view(u"HKEY_USERS\0junk", 15), kUsers},
                             {"ShortForm", u"HKLM", std::nullopt},
                             {"LeadingBlank", u" HKEY_LOCAL_MACHINE", std::nullopt},
                             {"TrailingBlank", u"HKEY_LOCAL_MACHINE ", std::nullopt},
                             {"Truncated", u"HKEY_LOCAL_MACHIN", std::nullopt},
                             {"Empty", u"", std::nullopt},
                         }),
                         [](const auto& info) { return info.param.name; });

class RegistryValuesTest : public RegistryTest {};

TEST_F(RegistryValuesTest, EmptyRequestNamesNoRoot) {
  EXPECT_EQ(Module().Call("CeGetRegValue"), ReadReply('1'));
  EXPECT_EQ(Module().Call("CeSetRegValue"), WriteReply('1'));
  EXPECT_EQ(Module().Call("CeGetRegValue", Bytes{'H'}), ReadReply('1'));  // an odd byte is no unit
}

// ---- Key paths

struct JoinCase {
  const char* name;
  std::u16string_view keyPath, subKey;
  std::u16string_view opened;
};

class KeyPathTest : public RegistryTest, public ::testing::WithParamInterface<JoinCase> {};

TEST_P(KeyPathTest, SubKeyIsJoinedWithOneSeparator) {
  JournalRegistry registry(platform().registry);
  auto journaled = testing::With(platform(), registry);
  testing::CallBody(journaled, CeGetRegValue,
           Fields({u"HKEY_CURRENT_USER", GetParam().keyPath, GetParam().subKey, u"MarvoxRemoteTestsAbsent"}));
  ASSERT_FALSE(registry.journal.empty());
  EXPECT_EQ(registry.journal.front(), "open 80000001 " + Utf8(GetParam().opened) + " access 1");
}

INSTANTIATE_TEST_SUITE_P(Joins, KeyPathTest,
                         ::testing::ValuesIn(std::vector<JoinCase>{
                             {"KeyAndSubKey", u"Software", u"Test", u"Software\\Test"},
                             {"KeyEndingInSeparator", u"Software\\", u"Test", u"Software\\\\Test"},
                             {"NoSubKey", u"Software", u"", u"Software"},
                             {"NoKeyPath", u"", u"Test", u"\\Test"},
                             {"Neither", u"", u"", u""},
                             {"ZeroUnitEndsTheKeyPath", std::u16string_view(u"Software\0Junk", 13), u"Test",
                              u"Software"},
                             {"SubKeyOfOneZeroUnit", u"Software", std::u16string_view(u"\0", 1), u"Software\\"},
                         }),
                         [](const auto& info) { return info.param.name; });

// The doubled separator is passed on as it is, and both stores take it for
// one.
TEST_F(RegistryValuesTest, KeyPathEndingInSeparatorReachesTheSameKey) {
  JournalRegistry registry(platform().registry);
  auto journaled = testing::With(platform(), registry);
  const auto keyPath = ScratchKey() + u"\\";
  EXPECT_EQ(testing::CallBody(journaled, CeSetRegValue, Fields({u"HKEY_CURRENT_USER", keyPath, u"Test", u"Name", u"text"})),
            WriteReply('0'));
  ASSERT_FALSE(registry.journal.empty());
  EXPECT_EQ(registry.journal.front(), "create 80000001 " + Utf8(ScratchKey()) + "\\\\Test access f003f");
  EXPECT_EQ(Module().Call("CeGetRegValue", Fields({u"HKEY_CURRENT_USER", ScratchKey(), u"Test", u"Name"})),
            ReadReply('0', u"text"));
}

// ---- Writing and reading back

struct RoundTripCase {
  const char* name;
  std::u16string_view requestTail;  // what follows the TAB after the value name
  std::u16string_view read;
};

class RoundTripTest : public RegistryTest, public ::testing::WithParamInterface<RoundTripCase> {};

TEST_P(RoundTripTest, WrittenTextReadsBack) {
  const auto request = Concat(Fields({u"HKEY_CURRENT_USER", ScratchKey(), u"", u"Value", u""}),
                              Utf16(GetParam().requestTail));
  EXPECT_EQ(Module().Call("CeSetRegValue", request), WriteReply('0'));
  EXPECT_EQ(Module().Call("CeGetRegValue", Fields({u"HKEY_CURRENT_USER", ScratchKey(), u"", u"Value"})),
            ReadReply('0', GetParam().read));
}

const std::u16string k127Units(127, u'x');

INSTANTIATE_TEST_SUITE_P(Texts, RoundTripTest,
                         ::testing::ValuesIn(std::vector<RoundTripCase>{
                             {"Plain", u"hello", u"hello"},
                             {"Empty", u"", u""},
                             {"NotAscii", u"Grüße, Ωμέγα, Жук", u"Grüße, Ωμέγα, Жук"},
                             {"TabEndsTheData", u"first\tsecond", u"first"},
                             {"ZeroUnitEndsTheData", std::u16string_view(u"ab\0cd", 5), u"ab"},
                             {"LongestThatFits", k127Units, k127Units},
                         }),
                         [](const auto& info) { return info.param.name; });

TEST_F(RegistryValuesTest, WriteStoresAStringWithItsTerminator) {
  EXPECT_EQ(Module().Call("CeSetRegValue", Fields({u"HKEY_CURRENT_USER", ScratchKey(), u"", u"Value", u"hi"})),
            WriteReply('0'));
  EXPECT_EQ(StoredValue(kCurrentUser, ScratchKey(), u"Value"),
            (std::pair<std::uint32_t, Bytes>{platform::kRegistryString, {'h', 0, 'i', 0, 0, 0}}));
}

TEST_F(RegistryValuesTest, RootAndKeyPathAloneAddressTheUnnamedValue) {
  EXPECT_EQ(Module().Call("CeSetRegValue", Fields({u"HKEY_CURRENT_USER", ScratchKey()})), WriteReply('0'));
  EXPECT_EQ(StoredValue(kCurrentUser, ScratchKey(), u""),
            (std::pair<std::uint32_t, Bytes>{platform::kRegistryString, {0, 0}}));
  StoreValue(kCurrentUser, ScratchKey(), u"", platform::kRegistryString, Concat(Utf16(u"unnamed"), {0, 0}));
  EXPECT_EQ(Module().Call("CeGetRegValue", Fields({u"HKEY_CURRENT_USER", ScratchKey()})), ReadReply('0', u"unnamed"));
}

TEST_F(RegistryValuesTest, SurplusFieldsChangeNoReply) {
  const auto fields = Fields({u"HKEY_CURRENT_USER", ScratchKey(), u"", u"Value", u"data"});
  EXPECT_EQ(Module().Call("CeSetRegValue", Concat(fields, Utf16(u"\tsixth\tseventh"))), WriteReply('0'));
  EXPECT_EQ(StoredValue(kCurrentUser, ScratchKey(), u"Value")->second, Concat(Utf16(u"data"), {0, 0}));
  const auto read = Fields({u"HKEY_CURRENT_USER", ScratchKey(), u"", u"Value"});
  EXPECT_EQ(Module().Call("CeGetRegValue", Concat(read, Utf16(u"\tignored data"))), ReadReply('0', u"data"));
  EXPECT_EQ(Module().Call("CeGetRegValue", Concat(read, Utf16(u"\tignored\tsixth"))), ReadReply('0', u"data"));
}

TEST_F(RegistryValuesTest, ValueOf128UnitsDoesNotFitTheBuffer) {
  const std::u16string text(128, u'y');
  EXPECT_EQ(Module().Call("CeSetRegValue", Fields({u"HKEY_CURRENT_USER", ScratchKey(), u"", u"Long", text})),
            WriteReply('0'));
  EXPECT_EQ(StoredValue(kCurrentUser, ScratchKey(), u"Long")->second.size(), 258u);
  EXPECT_EQ(Module().Call("CeGetRegValue", Fields({u"HKEY_CURRENT_USER", ScratchKey(), u"", u"Long"})),
            ReadReply('2'));
}

TEST_F(RegistryValuesTest, AbsentValuesAndKeysAnswerTwo) {
  StoreValue(kCurrentUser, ScratchKey(), u"Present", platform::kRegistryString, {0, 0});
  EXPECT_EQ(Module().Call("CeGetRegValue", Fields({u"HKEY_CURRENT_USER", ScratchKey(), u"", u"Absent"})),
            ReadReply('2'));
  EXPECT_EQ(Module().Call("CeGetRegValue", Fields({u"HKEY_CURRENT_USER", ScratchKey(), u"Absent", u"Present"})),
            ReadReply('2'));
  EXPECT_EQ(Module().Call("CeGetRegValue", Fields({u"HKEY_CURRENT_USER", ScratchKey(), u"", u"Present"})),
            ReadReply('0'));
}

TEST_F(RegistryValuesTest, WriteCreatesTheMissingKeys) {
  EXPECT_FALSE(StoredValue(kCurrentUser, ScratchKey(), u""));
  EXPECT_EQ(Module().Call("CeSetRegValue", Fields({u"HKEY_CURRENT_USER", ScratchKey(), u"New\\Deeper", u"V", u"t"})),
            WriteReply('0'));
  EXPECT_EQ(Module().Call("CeGetRegValue", Fields({u"HKEY_CURRENT_USER", ScratchKey() + u"\\New\\Deeper", u"", u"V"})),
            ReadReply('0', u"t"));
}

TEST_F(RegistryValuesTest, KeyAndValueNamesIgnoreLetterCase) {
  EXPECT_EQ(Module().Call("CeSetRegValue", Fields({u"HKEY_CURRENT_USER", ScratchKey(), u"MixedCase", u"ValueName", u"1"})),
            WriteReply('0'));
  EXPECT_EQ(Module().Call("CeSetRegValue", Fields({u"HKEY_CURRENT_USER", ScratchKey(), u"MIXEDCASE", u"VALUENAME", u"2"})),
            WriteReply('0'));
  EXPECT_EQ(Module().Call("CeGetRegValue", Fields({u"HKEY_CURRENT_USER", ScratchKey(), u"mixedcase", u"valuename"})),
            ReadReply('0', u"2"));
}

// ---- Values of any type are read as text

struct TypedCase {
  const char* name;
  std::uint32_t type;
  Bytes data;
  Bytes reply;
};

class TypedValueTest : public RegistryTest, public ::testing::WithParamInterface<TypedCase> {};

TEST_P(TypedValueTest, DataAreTakenAsText) {
  StoreValue(kCurrentUser, ScratchKey(), u"Typed", GetParam().type, GetParam().data);
  EXPECT_EQ(Module().Call("CeGetRegValue", Fields({u"HKEY_CURRENT_USER", ScratchKey(), u"", u"Typed"})),
            GetParam().reply);
}

const Bytes k256Bytes(256, 'A');

INSTANTIATE_TEST_SUITE_P(
    Types, TypedValueTest,
    ::testing::ValuesIn(std::vector<TypedCase>{
        {"Number5", platform::kRegistryNumber32, {5, 0, 0, 0}, {6, '0', 5, 0, 0, 0}},
        {"NumberWithBothHalves", platform::kRegistryNumber32, {1, 2, 3, 4}, {6, '0', 1, 2, 3, 4, 0, 0}},
        {"StringWithoutTerminator", platform::kRegistryString, {'a', 0, 'b', 0}, {6, '0', 'a', 0, 'b', 0, 0, 0}},
        {"OddLastByte", platform::kRegistryBinary, {'a', 0, 'b'}, {6, '0', 'a', 0, 'b', 0, 0, 0}},
        {"NoData", platform::kRegistryBinary, {}, {6, '0', 0, 0}},
        {"FullBufferWithoutZero", platform::kRegistryBinary, k256Bytes, Concat(Concat({6, '0'}, k256Bytes), {0, 0})},
    }),
    [](const auto& info) { return info.param.name; });

// ---- The registry operations a call makes, and when one of them fails

struct OperationsCase {
  const char* name;
  call::CallBody* call;
  std::u16string_view valueName;
  std::string failing;
  std::vector<std::string> journal;  // "@" stands for the scratch key, "#" for the value name
  Bytes reply;
};

class OperationsTest : public RegistryTest, public ::testing::WithParamInterface<OperationsCase> {};

TEST_P(OperationsTest, EachOpenedKeyIsClosed) {
  StoreValue(kCurrentUser, ScratchKey(), u"Value", platform::kRegistryString, Concat(Utf16(u"old"), {0, 0}));
  JournalRegistry registry(platform().registry);
  registry.failing = GetParam().failing;
  auto journaled = testing::With(platform(), registry);
  const auto reply = testing::CallBody(journaled, *GetParam().call,
                              Fields({u"HKEY_CURRENT_USER", ScratchKey(), u"", GetParam().valueName, u"new"}));
  EXPECT_EQ(reply, GetParam().reply);
  std::vector<std::string> expected;
  for (auto line : GetParam().journal) {
    if (const auto at = line.find('@'); at != std::string::npos) line.replace(at, 1, Utf8(ScratchKey()));
    if (const auto hash = line.find('#'); hash != std::string::npos) line.replace(hash, 1, Utf8(GetParam().valueName));
    expected.push_back(line);
  }
  EXPECT_EQ(registry.journal, expected);
}

INSTANTIATE_TEST_SUITE_P(
    Calls, OperationsTest,
    ::testing::ValuesIn(std::vector<OperationsCase>{
        {"Read", &CeGetRegValue, u"Value", "",
         {"open 80000001 @ access 1", "query key # size 256", "close key"}, ReadReply('0', u"old")},
        {"ReadUnnamed", &CeGetRegValue, u"", "",
         {"open 80000001 @ access 1", "query key  size 256", "close key"}, ReadReply('2')},
        {"ReadOpenFails", &CeGetRegValue, u"Value", "open", {"open 80000001 @ access 1"}, ReadReply('2')},
        {"ReadQueryFails", &CeGetRegValue, u"Value", "query",
         {"open 80000001 @ access 1", "query key # size 256", "close key"}, ReadReply('2')},
        {"Write", &CeSetRegValue, u"Value", "",
         {"create 80000001 @ access f003f", "set key # type 1 size 8", "close key"}, WriteReply('0')},
        {"WriteUnnamed", &CeSetRegValue, u"", "",
         {"create 80000001 @ access f003f", "set key (no name) type 1 size 8", "close key"}, WriteReply('0')},
        {"WriteCreateFails", &CeSetRegValue, u"Value", "create", {"create 80000001 @ access f003f"}, WriteReply('2')},
        {"WriteSetFails", &CeSetRegValue, u"Value", "set",
         {"create 80000001 @ access f003f", "set key # type 1 size 8", "close key"}, WriteReply('2')},
    }),
    [](const auto& info) { return info.param.name; });

// Nothing is undone when storing fails: the created key stays.
TEST_F(RegistryValuesTest, KeyCreatedBeforeAFailedStoreStays) {
  JournalRegistry registry(platform().registry);
  registry.failing = "set";
  auto journaled = testing::With(platform(), registry);
  EXPECT_EQ(testing::CallBody(journaled, CeSetRegValue, Fields({u"HKEY_CURRENT_USER", ScratchKey(), u"Made", u"V", u"t"})),
            WriteReply('2'));
  platform::RegistryKey key = 0;
  ASSERT_EQ(platform().registry.OpenKey(kCurrentUser, ScratchKey() + u"\\Made", platform::kKeyQueryValue, key), 0);
  platform().registry.CloseKey(key);
  EXPECT_FALSE(StoredValue(kCurrentUser, ScratchKey() + u"\\Made", u"V"));
}

}  // namespace
}  // namespace marvox::registry
