#include "device_answers.h"

#include "bytes.h"
#include "marvox/host/service_token.h"
#include "service_client.h"

namespace marvox::client {
namespace {

std::string OutcomeName(Outcome outcome) {
  switch (outcome) {
    case Outcome::done: return "done";
    case Outcome::negative: return "negative";
    case Outcome::unexpected: return "unexpected";
  }
  return "failed";
}

// Until the service has welcomed the client, one that does not answer in
// time is as good as not there.
Status StatusOf(const ClientFailure& failure, bool welcomed) {
  switch (failure.kind) {
    case FailureKind::unreachable: return Status::unreachable;
    case FailureKind::timedOut: return welcomed ? Status::failed : Status::unreachable;
    case FailureKind::refused:
      return failure.refusal == protocol::ErrorCode::authenticationFailed ? Status::tokenRefused : Status::failed;
    case FailureKind::broken:
    case FailureKind::cancelled: break;
  }
  return Status::failed;
}

Answer Failure(Status status, const std::string& message) { return {status, message, FailureJson(message), {}}; }

}  // namespace

std::string_view StatusName(Status status) {
  switch (status) {
    case Status::done: return "done";
    case Status::negative: return "negative";
    case Status::unreachable: return "unreachable";
    case Status::tokenRefused: return "token refused";
    case Status::failed: break;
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

std::string JsonText(const nlohmann::json& json) {
  return json.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

std::vector<Answer> AskDevice(const InventoryDevice& device, std::span<const Plan* const> plans,
                              std::chrono::milliseconds timeout) {
  std::vector<Answer> answers;
  const auto token = host::ReadServiceToken(device.tokenFile);
  if (!token.token) return std::vector<Answer>(plans.size(), Failure(Status::failed, token.problem));
  try {
    ServiceClient client(device.host, device.port, *token.token, timeout);
    for (const Plan* plan : plans) {
      Answer answer;
      try {
        answer.reply = client.Call(plan->call, plan->request);
      } catch (const ClientFailure& failure) {
        answers.push_back(Failure(StatusOf(failure, true), plan->call + ": " + failure.what()));
        // A call the service did not run leaves the connection open for the next.
        if (failure.refusal && !protocol::EndsConnection(*failure.refusal)) continue;
        while (answers.size() < plans.size()) answers.push_back(answers.back());
        return answers;
      }
      const auto decoded = plan->decode(answer.reply);
      answer.status = decoded.outcome == Outcome::done       ? Status::done
                      : decoded.outcome == Outcome::negative ? Status::negative
                                                             : Status::failed;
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
