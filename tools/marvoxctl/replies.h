#pragma once
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

// The reply bytes of every remote call in words, and as data for scripts.
namespace marvox::client {

enum class Outcome {
  Done,        // carried out, with the outcome asked for
  Negative,    // carried out or refused, with an outcome the user did not want
  Unexpected,  // bytes that are not a reply of this call
};

struct Decoded {
  Outcome outcome = Outcome::Unexpected;
  // Text of the device in it is escaped for the terminal; data holds it exactly.
  std::string words;
  nlohmann::json data = nlohmann::json::object();
};

using Reply = std::span<const std::uint8_t>;

Decoded DecodeRuntimeStatus(Reply reply);
Decoded DecodeStopRuntime(Reply reply);
Decoded DecodeReloadScreen(Reply reply);
Decoded DecodePostMessage(Reply reply);
Decoded DecodeStartRuntime(Reply reply);
Decoded DecodeStartTask(Reply reply, const std::string& task);
Decoded DecodeEndTask(Reply reply, const std::string& task);
Decoded DecodeCheckTasks(Reply reply, const std::vector<std::string>& tasks);
Decoded DecodeProfileText(Reply reply);
Decoded DecodeProfileNumber(Reply reply);
Decoded DecodeProfileWrite(Reply reply);
Decoded DecodeRegistryGet(Reply reply);
Decoded DecodeRegistrySet(Reply reply);
Decoded DecodeSaveRegistry(Reply reply);
Decoded DecodeProcessor(Reply reply);
Decoded DecodeLocale(Reply reply);
Decoded DecodeModuleVersion(Reply reply);
Decoded DecodeRegisterCom(Reply reply);
// Any call's reply, as bytes only.
Decoded DecodeRaw(Reply reply);

}  // namespace marvox::client
