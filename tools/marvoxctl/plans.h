#pragma once
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "replies.h"
#include "requests.h"

// What each subcommand asks a device, made once from the words typed (on the
// command line, or in a form of the dashboard) and then sent to one device
// or many.
namespace marvox::client {

// The words a subcommand takes.
struct Words {
  std::string path, directory, task, file, section, key, value, fallback, root, subKey, name, data;
  std::string message, wParam = "0", lParam = "0";
  // The number read's default is a field of its own: the text read has none.
  std::string numberFallback = "0";
  std::vector<std::string> tasks, hex;
};

enum class Command {
  RuntimeStatus, RuntimeStart, RuntimeStop, RuntimeReload, RuntimePost,
  TaskStart, TaskEnd, TaskCheck,
  ProfileGet, ProfileGetNumber, ProfileSet,
  RegistryGet, RegistrySet, RegistrySave,
  DeviceInfo, DeviceLocale, DeviceVersion,
  ComRegister, Raw,
};

// A remote call ready to send: its request bytes have been checked, and it
// holds everything it needs, so that it serves any number of devices at once.
struct Plan {
  std::string call;
  Bytes request;
  std::function<Decoded(Reply)> decode;
  // The words it was made of, by the names of the command's fields.
  nlohmann::ordered_json fields = nlohmann::ordered_json::object();
  bool changesDevice = false;
};

// Throws UsageError for words the device would misread.
Plan MakePlan(Command command, const Words& words);

// A command by its subcommand words, such as "runtime start"; and back.
std::optional<Command> CommandNamed(std::string_view name);
std::string_view NameOf(Command command);

// Sets the words of a command from fields named as in Plan::fields (texts,
// and lists of texts for the lists); throws UsageError for a field the
// command does not take or a value of the wrong kind.
void SetWords(Command command, const nlohmann::json& fields, Words& words);

// Whether a remote call changes the device (runtime, tasks, writes, saves,
// registrations) rather than only reading it.
bool ChangesDevice(std::string_view call);

}  // namespace marvox::client
