#include "device_answers.h"

#include "bytes.h"
#include "service_client.h"
#include "terminal_text.h"

namespace marvox::client {
namespace {

std::string OutcomeName(Outcome outcome) {
  switch (outcome) {
    case Outcome::Done: return "done";
    case Outcome::Negative: return "negative";
    case Outcome::Unexpected: return "unexpected";
  }
  return "failed";
}

}  // namespace

// Until the service has welcomed the client, one that does not answer in
// time is as good as not there.
Status StatusOf(const ClientFailure& failure, bool welcomed) {
  switch (failure.kind) {
    case FailureKind::Unreachable: return Status::Unreachable;
    case FailureKind::TimedOut: return welcomed ? Status::Failed : Status::Unreachable;
    case FailureKind::Refused:
      return failure.refusal == protocol::ErrorCode::AuthenticationFailed ? Status::TokenRefused : Status::Failed;
    case FailureKind::WrongPanel: return Status::WrongPanel;
    case FailureKind::Broken:
    case FailureKind::Cancelled: break;
  }
  return Status::Failed;
}

std::string_view StatusName(Status status) {
  switch (status) {
    case Status::Done: return "done";
    case Status::Negative: return "negative";
    case Status::Unreachable: return "unreachable";
    case Status::TokenRefused: return "token refused";
    case Status::WrongPanel: return "wrong-panel";
    case Status::Failed: break;
  }
  return "failed";
}

nlohmann::json DecodedJson(const std::string& call, const Decoded& decoded, const Bytes& reply) {
  auto json = decoded.data;
  json["call"] = call;
  json["outcome"] = OutcomeName(decoded.outcome);
  json["message"] = decoded.words;
  json["reply"] = tools::FormatHex(reply);
  return json;
}

nlohmann::json FailureJson(const std::string& message) { return {{"outcome", "failed"}, {"message", message}}; }

Answer Failure(Status status, const std::string& message) {
  return {status, tools::EscapedForTerminal(message), FailureJson(message), {}};
}

std::string JsonText(const nlohmann::json& json) {
  return json.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

std::vector<Answer> AskDevice(const InventoryDevice& device, std::span<const Plan* const> plans,
                              std::chrono::milliseconds timeout, const host::TokenFile* given) {
  std::vector<Answer> answers;
  // A token file of "-" is standard input, whose contents come given.
  const auto source = device.tokenFile == "-" ? "standard input" : "the token file " + device.tokenFile.string();
  const auto credentials =
      CredentialsFrom(given ? *given : host::ReadServiceToken(device.tokenFile), source, device.plain);
  if (!credentials.credentials)
    return std::vector<Answer>(plans.size(), Failure(Status::Failed, credentials.problem));
  try {
    const auto deadline = Deadline::After(timeout);
    ServiceClient client(timeout);
    client.Connect(device.host, device.port, *credentials.credentials, deadline);
    for (const Plan* plan : plans) {
      Answer answer;
      try {
        answer.reply = client.Call(plan->call, plan->request, deadline);
      } catch (const ClientFailure& failure) {
        answers.push_back(Failure(StatusOf(failure, true), plan->call + ": " + failure.what()));
        // A call the service did not run leaves the connection open for the next.
        if (failure.refusal && !protocol::EndsConnection(*failure.refusal)) continue;
        while (answers.size() < plans.size()) answers.push_back(answers.back());
        return answers;
      }
      const auto decoded = plan->decode(answer.reply);
      answer.status = decoded.outcome == Outcome::Done       ? Status::Done
                      : decoded.outcome == Outcome::Negative ? Status::Negative
                                                             : Status::Failed;
      answer.words = decoded.words;
      answer.json = DecodedJson(plan->call, decoded, answer.reply);
      answers.push_back(std::move(answer));
    }
  } catch (const ClientFailure& failure) {
    return std::vector<Answer>(plans.size(), Failure(StatusOf(failure, false), failure.what()));
  }
  return answers;
}

}  // namespace marvox::client
