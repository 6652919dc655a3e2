#include "plans.h"

#include <algorithm>
#include <array>
#include <variant>

namespace marvox::client {
namespace {

using TextWord = std::string Words::*;
using ListWord = std::vector<std::string> Words::*;

// A word of a command under the name that the audit log and the dashboard give it.
struct Field {
  std::string_view name;
  std::variant<TextWord, ListWord> word;
};

struct Entry {
  Command command;
  std::string_view name;
  std::vector<Field> fields;
  std::function<Plan(const Words&)> plan;  // the call, request and decoder
};

Plan Fixed(std::string call, std::function<Decoded(Reply)> decode) { return {std::move(call), {}, std::move(decode)}; }

const std::vector<Entry>& Entries() {
  static const std::vector<Entry> kEntries = {
      {Command::RuntimeStatus, "runtime status", {}, [](const Words&) { return Fixed("CeGetRemStatus", DecodeRuntimeStatus); }},
      {Command::RuntimeStart, "runtime start", {{"path", &Words::path}},
       [](const Words& w) { return Plan{"CeStartRuntime", StartRuntimeRequest(w.path), DecodeStartRuntime}; }},
      {Command::RuntimeStop, "runtime stop", {}, [](const Words&) { return Fixed("CeStopRuntime", DecodeStopRuntime); }},
      {Command::RuntimeReload, "runtime reload", {},
       [](const Words&) { return Fixed("CeReloadScreen", DecodeReloadScreen); }},
      {Command::RuntimePost, "runtime post",
       {{"message", &Words::message}, {"wparam", &Words::wParam}, {"lparam", &Words::lParam}},
       [](const Words& w) {
         return Plan{"CePostMessage", PostMessageRequest(w.message, w.wParam, w.lParam), DecodePostMessage};
       }},
      {Command::TaskStart, "task start", {{"directory", &Words::directory}, {"task", &Words::task}},
       [](const Words& w) {
         return Plan{"CeStartTask", StartTaskRequest(w.directory, w.task),
                     [task = w.task](Reply reply) { return DecodeStartTask(reply, task); }};
       }},
      {Command::TaskEnd, "task end", {{"task", &Words::task}},
       [](const Words& w) {
         return Plan{"CeEndTask", EndTaskRequest(w.task),
                     [task = w.task](Reply reply) { return DecodeEndTask(reply, task); }};
       }},
      {Command::TaskCheck, "task check", {{"tasks", &Words::tasks}},
       [](const Words& w) {
         return Plan{"CeCheckTasksRunning", CheckTasksRequest(w.tasks),
                     [tasks = w.tasks](Reply reply) { return DecodeCheckTasks(reply, tasks); }};
       }},
      {Command::ProfileGet, "profile get",
       {{"file", &Words::file}, {"section", &Words::section}, {"key", &Words::key}, {"default", &Words::fallback}},
       [](const Words& w) {
         return Plan{"CeMyGetPrivateProfileString", ProfileReadRequest(w.file, w.section, w.key, w.fallback),
                     DecodeProfileText};
       }},
      {Command::ProfileGetNumber, "profile get-number",
       {{"file", &Words::file}, {"section", &Words::section}, {"key", &Words::key}, {"default", &Words::numberFallback}},
       [](const Words& w) {
         return Plan{"CeMyGetPrivateProfileInt", ProfileReadNumberRequest(w.file, w.section, w.key, w.numberFallback),
                     DecodeProfileNumber};
       }},
      {Command::ProfileSet, "profile set",
       {{"file", &Words::file}, {"section", &Words::section}, {"key", &Words::key}, {"value", &Words::value}},
       [](const Words& w) {
         return Plan{"CeMyWritePrivateProfileString", ProfileWriteRequest(w.file, w.section, w.key, w.value),
                     DecodeProfileWrite};
       }},
      {Command::RegistryGet, "registry get",
       {{"root", &Words::root}, {"key", &Words::key}, {"sub-key", &Words::subKey}, {"name", &Words::name}},
       [](const Words& w) {
         return Plan{"CeGetRegValue", RegistryRequest(w.root, w.key, w.subKey, w.name, ""), DecodeRegistryGet};
       }},
      {Command::RegistrySet, "registry set",
       {{"root", &Words::root}, {"key", &Words::key}, {"sub-key", &Words::subKey}, {"name", &Words::name},
        {"data", &Words::data}},
       [](const Words& w) {
         return Plan{"CeSetRegValue", RegistryRequest(w.root, w.key, w.subKey, w.name, w.data), DecodeRegistrySet};
       }},
      {Command::RegistrySave, "registry save", {{"file", &Words::file}},
       [](const Words& w) { return Plan{"CeSaveRegistry", SaveRegistryRequest(w.file), DecodeSaveRegistry}; }},
      {Command::DeviceInfo, "device info", {}, [](const Words&) { return Fixed("CeGetProcessor", DecodeProcessor); }},
      {Command::DeviceLocale, "device locale", {},
       [](const Words&) { return Fixed("CeGetUserDefaultLCID", DecodeLocale); }},
      {Command::DeviceVersion, "device version", {},
       [](const Words&) { return Fixed("CeGetDLLVersion", DecodeModuleVersion); }},
      {Command::ComRegister, "com register", {{"file", &Words::file}},
       [](const Words& w) { return Plan{"CeRegisterCOM", RegisterComRequest(w.file), DecodeRegisterCom}; }},
      {Command::Raw, "raw", {{"call", &Words::name}, {"hex", &Words::hex}},
       [](const Words& w) { return Plan{w.name, RawRequest(w.hex), DecodeRaw}; }},
  };
  return kEntries;
}

const Entry& EntryOf(Command command) {
  const auto& entries = Entries();
  return *std::find_if(entries.begin(), entries.end(), [&](const Entry& entry) { return entry.command == command; });
}

}  // namespace

Plan MakePlan(Command command, const Words& words) {
  const auto& entry = EntryOf(command);
  auto plan = entry.plan(words);
  for (const auto& field : entry.fields) {
    std::visit([&](auto word) { plan.fields[std::string(field.name)] = words.*word; }, field.word);
  }
  plan.changesDevice = ChangesDevice(plan.call);
  return plan;
}

std::optional<Command> CommandNamed(std::string_view name) {
  for (const auto& entry : Entries()) {
    if (entry.name == name) return entry.command;
  }
  return std::nullopt;
}

std::string_view NameOf(Command command) { return EntryOf(command).name; }

void SetWords(Command command, const nlohmann::json& fields, Words& words) {
  if (!fields.is_object()) throw UsageError("the fields are not named");
  const auto& entry = EntryOf(command);
  for (const auto& item : fields.items()) {
    const std::string& name = item.key();
    const nlohmann::json& value = item.value();
    const auto field = std::find_if(entry.fields.begin(), entry.fields.end(),
                                    [&](const Field& candidate) { return candidate.name == name; });
    if (field == entry.fields.end())
      throw UsageError(std::string(entry.name) + " takes no field \"" + name + "\"");
    std::visit(
        [&](auto word) {
          using Value = std::remove_reference_t<decltype(words.*word)>;
          if constexpr (std::is_same_v<Value, std::string>) {
            if (!value.is_string()) throw UsageError("the field \"" + name + "\" is a text");
            words.*word = value.get<std::string>();
          } else {
            if (!value.is_array() || !std::all_of(value.begin(), value.end(), [](const auto& item) { return item.is_string(); }))
              throw UsageError("the field \"" + name + "\" is a list of texts");
            words.*word = value.get<std::vector<std::string>>();
          }
        },
        field->word);
  }
}

bool ChangesDevice(std::string_view call) {
  static constexpr std::array<std::string_view, 10> kChangingCalls = {
      "CeStartRuntime", "CeStopRuntime", "CeReloadScreen", "CePostMessage", "CeStartTask",
      "CeEndTask", "CeMyWritePrivateProfileString", "CeSetRegValue", "CeSaveRegistry", "CeRegisterCOM"};
  return std::find(kChangingCalls.begin(), kChangingCalls.end(), call) != kChangingCalls.end();
}

}  // namespace marvox::client
