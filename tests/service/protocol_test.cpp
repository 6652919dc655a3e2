#include <gtest/gtest.h>

#include <cctype>
#include <fstream>
#include <random>
#include <thread>

#include "marvox/host_platform/secrets.h"

#include "service_fixture.h"
#include "stand_in_runtime.h"

namespace marvox {
namespace {

using protocol::Bytes;
using protocol::ErrorCode;
using protocol::FrameKind;
using namespace std::chrono_literals;

Bytes RawCall(std::uint8_t nameLength, std::string_view name) {
  Bytes body{nameLength};
  body.insert(body.end(), name.begin(), name.end());
  return protocol::EncodeFrame(FrameKind::Call, body);
}

using testing::Link;

// The frames of the protocol, inside TLS and in plain text alike.
template <typename Param = Link>
class LinkedProtocolTest : public testing::ServiceTest, public ::testing::WithParamInterface<Param> {
protected:
  void SetUp() override {
    ServiceTest::SetUp();
    ASSERT_TRUE(StartService(testing::LinkArguments(link())).started());
  }
  Link link() const {
    if constexpr (std::is_same_v<Param, Link>) return this->GetParam();
    else return std::get<Link>(this->GetParam());
  }
  std::uint16_t version() const { return link() == Link::Tls ? protocol::kTlsVersion : protocol::kPlainVersion; }
};

using ProtocolTest = LinkedProtocolTest<>;

INSTANTIATE_TEST_SUITE_P(Links, ProtocolTest, ::testing::ValuesIn(testing::kLinks),
                         [](const auto& info) { return testing::LinkName(info.param); });

TEST_P(ProtocolTest, AnsweredCallCarriesTheModulesReply) {
  auto client = Authenticated();
  EXPECT_EQ(client->Call("CeGetDLLVersion"), (Bytes{10, 0, 0, 0}));
  // Any number of calls per connection.
  const auto processor = client->Call("CeGetProcessor");
  ASSERT_TRUE(processor);
  EXPECT_EQ(Bytes(processor->begin(), processor->begin() + 7), (Bytes{6, 'A', 'R', 'M', 'V', '4', 'I'}));
  EXPECT_EQ(client->Call("CeGetDLLVersion"), (Bytes{10, 0, 0, 0}));
}

// What a client sends, and what the service answers to it.
struct Refusal {
  const char* name;
  bool authenticateFirst;
  // Of the token and the link's version of the protocol.
  std::function<Bytes(const std::string& token, std::uint16_t version)> frames;
  ErrorCode code;
  bool endsConnection;
};

class RefusalTest : public LinkedProtocolTest<std::tuple<Refusal, Link>> {};

TEST_P(RefusalTest, IsRefusedAsDocumented) {
  const auto& refusal = std::get<Refusal>(GetParam());
  auto client = service().Connect();
  if (refusal.authenticateFirst) {
    ASSERT_TRUE(client->Hello(service().token()));
  }
  client->Send(refusal.frames(service().token(), version()));
  EXPECT_EQ(testing::ErrorOf(client->Read()), refusal.code) << service().Log();
  if (refusal.endsConnection) {
    EXPECT_TRUE(client->Closed());
  } else {
    EXPECT_EQ(client->Call("CeGetDLLVersion"), (Bytes{10, 0, 0, 0}));
  }
  ExpectServiceAnswers();
}

const std::string kWrongToken(64, '0');

INSTANTIATE_TEST_SUITE_P(
    Frames, RefusalTest,
    ::testing::Combine(::testing::ValuesIn(std::vector<Refusal>{
        {"NoToken", false, [](auto&, std::uint16_t version) { return protocol::EncodeHello("", version); }, ErrorCode::AuthenticationFailed, true},
        {"WrongToken", false, [](auto&, std::uint16_t version) { return protocol::EncodeHello(kWrongToken, version); }, ErrorCode::AuthenticationFailed, true},
        {"TokenOneDigitShort", false, [](const std::string& token, std::uint16_t version) { return protocol::EncodeHello(token.substr(1), version); },
         ErrorCode::AuthenticationFailed, true},
        {"TokenWithMore", false, [](const std::string& token, std::uint16_t version) { return protocol::EncodeHello(token + "0", version); },
         ErrorCode::AuthenticationFailed, true},
        // Inside TLS a hello of version 1, in plain text one of version 2.
        {"OtherVersion", false, [](const std::string& token, std::uint16_t version) { return protocol::EncodeHello(token, 3 - version); },
         ErrorCode::UnsupportedVersion, true},
        // The token is sent as the 64 lower-case hex characters of its file.
        {"TokenInUpperCase", false,
         [](const std::string& token, std::uint16_t version) {
           std::string upper = token;
           for (auto& digit : upper) digit = static_cast<char>(std::toupper(static_cast<unsigned char>(digit)));
           return protocol::EncodeHello(upper, version);
         },
         ErrorCode::AuthenticationFailed, true},
        {"TokenAsTheBytesItsDigitsStandFor", false,
         [](const std::string& token, std::uint16_t version) {
           std::string bytes;
           for (std::size_t i = 0; i + 1 < token.size(); i += 2)
             bytes += static_cast<char>(std::stoi(token.substr(i, 2), nullptr, 16));
           return protocol::EncodeHello(bytes, version);
         },
         ErrorCode::AuthenticationFailed, true},
        // Where several errors apply, the documented order decides.
        {"OtherVersionAndWrongToken", false,
         [](auto&, std::uint16_t version) { return protocol::EncodeHello(kWrongToken, 3 - version); },
         ErrorCode::UnsupportedVersion, true},
        {"NameTooLongInAFrameTooShortForIt", true, [](auto&, auto) { return RawCall(65, "CeGetDLLVersion"); },
         ErrorCode::NameTooLong, true},
        {"OversizedFrameOfNoKnownKind", true,
         [](auto&, auto) {
           auto frame = testing::FrameHeader(protocol::kDefaultMaxFrame + 1);
           frame.push_back(0x7F);
           return frame;
         },
         ErrorCode::FrameTooLarge, true},
        {"HelloWithoutMagic", false,
         [](const std::string& token, std::uint16_t) {
           Bytes body{'M', 'V', 'X', 'Q', 1, 0};
           body.insert(body.end(), token.begin(), token.end());
           return protocol::EncodeFrame(FrameKind::Hello, body);
         },
         ErrorCode::MalformedFrame, true},
        {"CallBeforeHello", false, [](auto&, auto) { return protocol::EncodeCall("CeGetDLLVersion", {}); },
         ErrorCode::MalformedFrame, true},
        {"EmptyFrame", false, [](auto&, auto) { return testing::FrameHeader(0); }, ErrorCode::MalformedFrame, true},
        {"OversizedFrame", true, [](auto&, auto) { return testing::FrameHeader(protocol::kDefaultMaxFrame + 1); }, ErrorCode::FrameTooLarge,
         true},
        {"UnknownCallName", true, [](auto&, auto) { return protocol::EncodeCall("CeFormatDisk", {}); }, ErrorCode::UnknownCall,
         false},
        {"CallNameInOtherCase", true, [](auto&, auto) { return protocol::EncodeCall("cegetdllversion", {}); },
         ErrorCode::UnknownCall, false},
        {"EmptyCallName", true, [](auto&, auto) { return protocol::EncodeCall("", {}); }, ErrorCode::UnknownCall, false},
        {"NameTooLong", true, [](auto&, auto) { return protocol::EncodeCall(std::string(65, 'C'), {}); },
         ErrorCode::NameTooLong, true},
        {"NameRunsPastTheFrame", true, [](auto&, auto) { return RawCall(20, "CeGetDLLVersion"); }, ErrorCode::MalformedFrame,
         true},
        {"CallWithoutNameLength", true, [](auto&, auto) { return protocol::EncodeFrame(FrameKind::Call, {}); },
         ErrorCode::MalformedFrame, true},
        {"SecondHello", true, [](const std::string& token, std::uint16_t version) { return protocol::EncodeHello(token, version); },
         ErrorCode::MalformedFrame, true},
        {"ReplyFromTheClient", true, [](auto&, auto) { return protocol::EncodeReply(Bytes{6}); }, ErrorCode::MalformedFrame,
         true},
        {"UnknownKind", true, [](auto&, auto) { return Bytes{1, 0, 0, 0, 0x7F}; }, ErrorCode::MalformedFrame, true},
        {"LongestToken", false,
         [](auto&, std::uint16_t version) { return protocol::EncodeHello(std::string(protocol::kMaxTokenBytes, '0'), version); },
         ErrorCode::AuthenticationFailed, true},
        // Refused on its length alone: the service takes no more from a client without the token.
        {"FrameBeforeTheHelloLongerThanAnyHello", false, [](auto&, auto) { return testing::FrameHeader(protocol::kMaxHelloFrame + 1); },
         ErrorCode::MalformedFrame, true},
    }), ::testing::ValuesIn(testing::kLinks)),
    [](const auto& info) {
      return std::string(std::get<Refusal>(info.param).name) + "_" + testing::LinkName(std::get<Link>(info.param));
    });

TEST_P(ProtocolTest, TruncatedFrameEndsOnlyItsConnection) {
  auto client = Authenticated();
  const auto call = protocol::EncodeCall("CeGetDLLVersion", Bytes(40, 1));
  client->Send(Bytes(call.begin(), call.begin() + 20));
  client.reset();
  ExpectServiceAnswers();
  // Its end is noted by its own connection, which may come after the answer.
  EXPECT_TRUE(testing::Eventually([&] { return service().Log().find("ended inside a frame") != std::string::npos; }))
      << service().Log();
}

// A client may send its next calls before the replies have come: they come
// in the order of the calls, refusals in their places, each the reply that
// call gets alone.
TEST_P(ProtocolTest, PipelinedCallsAreAnsweredInTheirOrder) {
  const std::vector<std::string> calls = {"CeGetUserDefaultLCID", "CeFormatDisk", "CeGetDLLVersion", "CeGetProcessor"};
  std::vector<std::optional<protocol::Frame>> alone;
  auto client = Authenticated();
  for (const auto& call : calls) {
    client->Send(protocol::EncodeCall(call, {}));
    alone.push_back(client->Read());
  }
  Bytes pipelined;
  constexpr int kRounds = 50;
  for (int round = 0; round < kRounds; ++round) {
    for (const auto& call : calls) {
      const auto frame = protocol::EncodeCall(call, {});
      pipelined.insert(pipelined.end(), frame.begin(), frame.end());
    }
  }
  client->Send(pipelined);
  for (int round = 0; round < kRounds; ++round) {
    for (std::size_t i = 0; i < calls.size(); ++i) {
      const auto answer = client->Read();
      ASSERT_TRUE(answer && alone[i]) << "round " << round << ", " << calls[i];
      ASSERT_EQ(answer->kind, alone[i]->kind) << "round " << round << ", " << calls[i];
      ASSERT_EQ(answer->body, alone[i]->body) << "round " << round << ", " << calls[i];
    }
  }
}

TEST_P(ProtocolTest, NoCallRunsWhenTheNameIsRefused) {
  auto client = Authenticated();
  client->Send(protocol::EncodeCall("CeGetDLLVersion\n[1] call CeGetDLLVersion", {}));
  EXPECT_EQ(testing::ErrorOf(client->Read()), ErrorCode::UnknownCall);
  const auto log = service().Log();
  EXPECT_EQ(log.find("call CeGetDLLVersion: request"), std::string::npos) << log;
  // A name from the client cannot start a log line of its own.
  EXPECT_NE(log.find("CeGetDLLVersion\\x0A[1] call"), std::string::npos) << log;
}

TEST_P(ProtocolTest, ThousandRandomFramesAreEachRefused) {
  std::mt19937 random(20240601);
  const auto byte = [&] { return static_cast<std::uint8_t>(random() & 0xFF); };
  for (int i = 0; i < 1000; ++i) {
    const bool authenticated = i % 2 == 1;
    auto client = service().Connect();
    if (authenticated) {
      ASSERT_TRUE(client->Hello(service().token()));
    }
    // Any kind but a hello before the token, any but a call after it, or
    // the right kind with a random body.
    Bytes body(random() % 80);
    for (auto& b : body) b = byte();
    auto kind = byte();
    if (i % 4 < 2) kind = static_cast<std::uint8_t>(authenticated ? FrameKind::Call : FrameKind::Hello);
    auto frame = testing::FrameHeader(static_cast<std::uint32_t>(body.size() + 1));
    frame.push_back(kind);
    frame.insert(frame.end(), body.begin(), body.end());
    client->Send(frame);
    const auto code = testing::ErrorOf(client->Read());
    ASSERT_TRUE(code) << "frame " << i << " got no error frame";
    const auto allowed = authenticated ? std::vector{ErrorCode::MalformedFrame, ErrorCode::UnknownCall, ErrorCode::NameTooLong}
                                       : std::vector{ErrorCode::MalformedFrame, ErrorCode::UnsupportedVersion,
                                                     ErrorCode::AuthenticationFailed};
    ASSERT_NE(std::find(allowed.begin(), allowed.end(), *code), allowed.end())
        << "frame " << i << " got error " << static_cast<int>(*code);
    if (protocol::EndsConnection(*code)) {
      ASSERT_TRUE(client->Closed()) << "frame " << i;
    }
    if (i % 250 == 0) ExpectServiceAnswers();
  }
  ExpectServiceAnswers();
}

TEST_P(ProtocolTest, LogHasALinePerCallAndNeverTheToken) {
  auto client = Authenticated();
  ASSERT_TRUE(client->Call("CeGetDLLVersion"));
  ASSERT_TRUE(client->Call("CeGetUserDefaultLCID", Bytes{1, 2, 3}));
  EXPECT_FALSE(service().Connect()->Hello(service().token().substr(0, 63) + "x"));
  client.reset();
  const auto log = service().Log();
  EXPECT_NE(log.find("call CeGetDLLVersion: request 0 bytes, reply 4 bytes, "), std::string::npos) << log;
  EXPECT_NE(log.find(", first reply byte 0A"), std::string::npos) << log;
  EXPECT_NE(log.find("call CeGetUserDefaultLCID: request 3 bytes, reply "), std::string::npos) << log;
  EXPECT_NE(log.find("the token was refused"), std::string::npos) << log;
  EXPECT_EQ(log.find(service().token().substr(0, 16)), std::string::npos) << log;
  // Bytes are logged only when tracing is asked for.
  EXPECT_EQ(log.find("0A 00 00 00"), std::string::npos) << log;
}

TEST_P(ProtocolTest, ListensOnTheLoopbackAddressByDefault) {
  EXPECT_NE(service().Log().find("listening on 127.0.0.1 port " + std::to_string(service().port())), std::string::npos)
      << service().Log();
}

// No second service takes the port, and with it connections (and tokens)
// meant for the first.
TEST_P(ProtocolTest, ASecondServiceOnItsPortFailsSayingWhy) {
  const auto build = testing::ThisServiceBuild();
  const auto log = HostPath(ScratchPath(u"second.log"));
  auto words = build.prefix;
  words.insert(words.end(), {"serve", "--port", std::to_string(service().port()), "--token-file",
                             build.pathForService(service().tokenFile())});
  const auto link = testing::LinkArguments(GetParam());
  words.insert(words.end(), link.begin(), link.end());
  const auto second = platform::HostProcess::Start(build.program, words, log);
  ASSERT_TRUE(second);
  EXPECT_EQ(second->WaitForExit(60s), 1);
  std::ifstream in(log);
  const std::string said((std::istreambuf_iterator<char>(in)), {});
  EXPECT_NE(said.find("cannot start: cannot listen on 127.0.0.1 port " + std::to_string(service().port())),
            std::string::npos)
      << said;
  ExpectServiceAnswers();
}

// Wine delivers no console events to a child without a console; the Windows
// build's clean stop is tested from Linux, whose SIGINT Wine turns into one.
#define MARVOX_CONSOLE_EVENTS_REACH_THE_SERVICE()                                         \
  do {                                                                                    \
    if (!testing::OnSimulatedDevice()) GTEST_SKIP() << "no console events under Wine"; \
  } while (0)

// Ctrl+C is tested end to end, for both builds.
TEST_P(ProtocolTest, StopsCleanlyOnTerminate) {
  MARVOX_CONSOLE_EVENTS_REACH_THE_SERVICE();
  auto idle = Authenticated();
  EXPECT_EQ(service().Stop(platform::StopRequest::Terminate), 0) << service().Log();
  EXPECT_EQ(testing::ErrorOf(idle->Read()), ErrorCode::ShuttingDown);
  EXPECT_NE(service().Log().find("stopped"), std::string::npos);
}

// A caller may stop the service as soon as it has read the port.
TEST_P(ProtocolTest, StopsCleanlyOnTerminateAsSoonAsItHasGivenItsPort) {
  MARVOX_CONSOLE_EVENTS_REACH_THE_SERVICE();
  for (int start = 0; start < 10; ++start) {
    ASSERT_TRUE(StartService(testing::LinkArguments(GetParam())).started());
    EXPECT_EQ(service().Stop(platform::StopRequest::Terminate), 0) << service().Log();
  }
}

class ServiceSettingsTest : public testing::ServiceTest {};

TEST_F(ServiceSettingsTest, TracesTheBytesWhenAsked) {
  ASSERT_TRUE(StartService({"--trace"}).started());
  ASSERT_TRUE(Authenticated()->Call("CeGetDLLVersion", Bytes{0xAB}));
  const auto log = service().Log();
  EXPECT_NE(log.find("request: AB"), std::string::npos) << log;
  EXPECT_NE(log.find("reply:   0A 00 00 00"), std::string::npos) << log;
}

TEST_F(ServiceSettingsTest, SilentConnectionIsClosedAfterTheIdleTimeout) {
  ASSERT_TRUE(StartService({"--idle-timeout", "0.3"}).started());
  auto silent = service().Connect();
  auto halfFrame = service().Connect();
  ASSERT_TRUE(halfFrame->Hello(service().token()));
  halfFrame->Send(Bytes{20, 0, 0, 0, 3});
  const auto started = std::chrono::steady_clock::now();
  EXPECT_EQ(testing::ErrorOf(silent->Read()), ErrorCode::IdleTimeout);
  EXPECT_TRUE(silent->Closed());
  EXPECT_EQ(testing::ErrorOf(halfFrame->Read()), ErrorCode::IdleTimeout);
  EXPECT_GE(std::chrono::steady_clock::now() - started, 250ms);
  ExpectServiceAnswers();
}

TEST_F(ServiceSettingsTest, FrameLimitIsTheOneSet) {
  ASSERT_TRUE(StartService({"--max-frame", "512"}).started());
  auto client = Authenticated();
  // The kind, the name's length and the name take 17 bytes of the frame.
  EXPECT_EQ(client->Call("CeGetDLLVersion", Bytes(512 - 17, 0)), (Bytes{10, 0, 0, 0}));
  client->Send(protocol::EncodeCall("CeGetDLLVersion", Bytes(512 - 16, 0)));
  EXPECT_EQ(testing::ErrorOf(client->Read()), ErrorCode::FrameTooLarge);
  ExpectServiceAnswers();
}

class ConnectionLimitTest : public testing::ServiceTest, public ::testing::WithParamInterface<Link> {};

INSTANTIATE_TEST_SUITE_P(Links, ConnectionLimitTest, ::testing::ValuesIn(testing::kLinks),
                         [](const auto& info) { return testing::LinkName(info.param); });

TEST_P(ConnectionLimitTest, ConnectionsBeyondTheLimitAreTurnedAway) {
  auto arguments = testing::LinkArguments(GetParam());
  arguments.insert(arguments.end(), {"--max-connections", "2"});
  ASSERT_TRUE(StartService(arguments).started());
  auto first = Authenticated();
  auto second = Authenticated();
  auto third = service().Connect();
  // Before any handshake TLS can carry no error frame: the connection is closed.
  if (GetParam() == Link::Tls) {
    EXPECT_FALSE(third->Handshaken());
    EXPECT_EQ(third->HandshakeFailure().kind, tls::FailureKind::ConnectionEnded) << third->HandshakeFailure().reason;
  } else {
    EXPECT_EQ(testing::ErrorOf(third->Read()), ErrorCode::ServiceBusy);
  }
  second.reset();
  // The room is given back once a connection has closed.
  const auto deadline = std::chrono::steady_clock::now() + 10s;
  std::optional<Bytes> reply;
  while (!reply && std::chrono::steady_clock::now() < deadline) {
    auto next = service().Connect();
    if (next->Hello(service().token())) reply = next->Call("CeGetDLLVersion");
  }
  EXPECT_EQ(reply, (Bytes{10, 0, 0, 0}));
  EXPECT_EQ(first->Call("CeGetDLLVersion"), (Bytes{10, 0, 0, 0}));
}

struct UnkeptIdleTimeout {
  const char* name;
  const char* seconds;
};

class UnkeptIdleTimeoutTest : public ServiceSettingsTest, public ::testing::WithParamInterface<UnkeptIdleTimeout> {};

// A timeout the service's clock cannot hold would end every connection at once.
TEST_P(UnkeptIdleTimeoutTest, IsAUsageError) {
  const auto folder = HostPath(ScratchPath(u"service"));
  std::filesystem::create_directories(folder);
  auto process = platform::HostProcess::Start(testing::ThisServiceBuild().program,
                                              {"serve", "--port", "0", "--idle-timeout", GetParam().seconds},
                                              folder / "log");
  ASSERT_TRUE(process);
  const auto status = process->WaitForExit(10s);
  if (!status) process->Kill();
  EXPECT_EQ(status, 2);
  std::ifstream log(folder / "log");
  const std::string text((std::istreambuf_iterator<char>(log)), {});
  EXPECT_NE(text.find("--idle-timeout"), std::string::npos) << text;
}

INSTANTIATE_TEST_SUITE_P(Seconds, UnkeptIdleTimeoutTest,
                         ::testing::ValuesIn(std::vector<UnkeptIdleTimeout>{
                             {"BeyondADay", "1e300"},
                             {"BelowAMillisecond", "0.0001"},
                         }),
                         [](const auto& info) { return info.param.name; });

TEST_F(ServiceSettingsTest, CreatesTheTokenWithTheDeviceOnlyItsOwnerCanRead) {
  MARVOX_SIMULATED_DEVICE_ONLY("the default token file of the Windows build is the user's, not the test's");
  const auto tokenFile = HostPath(u"\\").parent_path() / "service.token";
  EXPECT_FALSE(std::filesystem::exists(tokenFile));
  // The service's own default: beside the device's files.
  const auto folder = HostPath(ScratchPath(u"default"));
  std::filesystem::create_directories(folder);
  auto process = platform::HostProcess::Start(testing::ThisServiceBuild().program,
                                              {"serve", "--port", "0", "--port-file", (folder / "port").string()},
                                              folder / "log");
  ASSERT_TRUE(process);
  const auto deadline = std::chrono::steady_clock::now() + 20s;
  while (!std::filesystem::exists(folder / "port") && std::chrono::steady_clock::now() < deadline)
    std::this_thread::sleep_for(5ms);
  EXPECT_TRUE(platform::IsSecretFile(tokenFile));
  process->RequestStop(platform::StopRequest::Terminate);
  EXPECT_EQ(process->WaitForExit(20s), 0);
}

TEST_F(ServiceSettingsTest, RefusesATokenFileOthersCanRead) {
  const auto folder = HostPath(ScratchPath(u"service"));
  std::filesystem::create_directories(folder);
  std::ofstream(folder / "service.token") << std::string(64, 'a') << "\n";
  std::filesystem::permissions(folder / "service.token", std::filesystem::perms::others_read,
                               std::filesystem::perm_options::add);
  if (platform::IsSecretFile(folder / "service.token")) GTEST_SKIP() << "this system keeps the file private";
  auto process = platform::HostProcess::Start(
      testing::ThisServiceBuild().program,
      {"serve", "--port", "0", "--token-file", (folder / "service.token").string()}, folder / "log");
  ASSERT_TRUE(process);
  EXPECT_EQ(process->WaitForExit(20s), 1);
  std::ifstream log(folder / "log");
  const std::string text((std::istreambuf_iterator<char>(log)), {});
  EXPECT_NE(text.find("only its owner can read"), std::string::npos) << text;
}

}  // namespace
}  // namespace marvox
