#include "commands.h"

#include <CLI/CLI.hpp>
#include <fstream>
#include <functional>
#include <optional>

#include "bytes.h"
#include "marvox/host/service_token.h"
#include "replies.h"
#include "requests.h"
#include "service_client.h"

namespace marvox::client {
namespace {

// What the chosen subcommand asks the device.
struct Plan {
  std::string call;
  Bytes request;
  std::function<Decoded(Reply)> decode;
};

struct ConnectionOptions {
  std::string host = "127.0.0.1";
  std::uint16_t port = protocol::kDefaultPort;
  std::string tokenFile;
  double timeoutSeconds = 30;
  bool json = false;
  bool trace = false;
};

// The words typed after a subcommand, kept where its callback finds them.
struct Words {
  std::string path, directory, task, file, section, key, value, fallback, root, subKey, name, data;
  std::string message, wParam = "0", lParam = "0";
  // The number read's default is a field of its own: the text read has none.
  std::string numberFallback = "0";
  std::vector<std::string> tasks, hex;
};

using Planner = std::function<Plan()>;

void Add(CLI::App& group, std::optional<Plan>& chosen, const std::string& name, const std::string& description,
         const std::function<void(CLI::App&)>& arguments, Planner planner) {
  auto* command = group.add_subcommand(name, description);
  if (arguments) arguments(*command);
  command->callback([&chosen, planner] { chosen = planner(); });
}

void AddRuntime(CLI::App& app, std::optional<Plan>& chosen, Words& words) {
  auto* runtime = app.add_subcommand("runtime", "the operator-panel runtime")->require_subcommand(1);
  Add(*runtime, chosen, "status", "whether the runtime runs (CeGetRemStatus)", nullptr,
      [] { return Plan{"CeGetRemStatus", {}, DecodeRuntimeStatus}; });
  Add(*runtime, chosen, "start", "start the runtime from its installation directory or its executable (CeStartRuntime)",
      [&](CLI::App& c) { c.add_option("path", words.path, "a directory (holding BIN\\Marvox.EXE) or a .exe")->required(); },
      [&] { return Plan{"CeStartRuntime", StartRuntimeRequest(words.path), DecodeStartRuntime}; });
  Add(*runtime, chosen, "stop", "ask the runtime to stop (CeStopRuntime)", nullptr,
      [] { return Plan{"CeStopRuntime", {}, DecodeStopRuntime}; });
  Add(*runtime, chosen, "reload", "ask the runtime to reload its screen (CeReloadScreen)", nullptr,
      [] { return Plan{"CeReloadScreen", {}, DecodeReloadScreen}; });
  Add(*runtime, chosen, "post", "post a window message to the runtime (CePostMessage)",
      [&](CLI::App& c) {
        c.add_option("message", words.message, "the message number (decimal or 0x hex)")->required();
        c.add_option("wparam", words.wParam, "its wParam")->capture_default_str();
        c.add_option("lparam", words.lParam, "its lParam")->capture_default_str();
      },
      [&] { return Plan{"CePostMessage", PostMessageRequest(words.message, words.wParam, words.lParam), DecodePostMessage}; });
}

void AddTasks(CLI::App& app, std::optional<Plan>& chosen, Words& words) {
  auto* task = app.add_subcommand("task", "the runtime's tasks")->require_subcommand(1);
  Add(*task, chosen, "start", "start a task; launches the runtime with it when it does not run (CeStartTask)",
      [&](CLI::App& c) {
        c.add_option("directory", words.directory, "the runtime's installation directory")->required();
        c.add_option("name", words.task, "the task")->required();
      },
      [&] {
        return Plan{"CeStartTask", StartTaskRequest(words.directory, words.task),
                    [&](Reply reply) { return DecodeStartTask(reply, words.task); }};
      });
  Add(*task, chosen, "end", "end a task (CeEndTask)",
      [&](CLI::App& c) { c.add_option("name", words.task, "the task")->required(); },
      [&] {
        return Plan{"CeEndTask", EndTaskRequest(words.task), [&](Reply reply) { return DecodeEndTask(reply, words.task); }};
      });
  Add(*task, chosen, "check", "ask the runtime about several tasks (CeCheckTasksRunning)",
      [&](CLI::App& c) { c.add_option("names", words.tasks, "the tasks")->required(); },
      [&] {
        return Plan{"CeCheckTasksRunning", CheckTasksRequest(words.tasks),
                    [&](Reply reply) { return DecodeCheckTasks(reply, words.tasks); }};
      });
}

void AddProfile(CLI::App& app, std::optional<Plan>& chosen, Words& words) {
  auto* profile = app.add_subcommand("profile", "values in INI-style profile files on the device")->require_subcommand(1);
  const auto place = [&](CLI::App& c) {
    c.add_option("file", words.file, "the profile file's device path")->required();
    c.add_option("section", words.section, "the section")->required();
    c.add_option("key", words.key, "the key")->required();
  };
  Add(*profile, chosen, "get", "read a text value (CeMyGetPrivateProfileString)",
      [&](CLI::App& c) {
        place(c);
        c.add_option("--default", words.fallback, "the text when the key is missing");
      },
      [&] {
        return Plan{"CeMyGetPrivateProfileString",
                    ProfileReadRequest(words.file, words.section, words.key, words.fallback), DecodeProfileText};
      });
  Add(*profile, chosen, "get-number", "read a number (CeMyGetPrivateProfileInt)",
      [&](CLI::App& c) {
        place(c);
        c.add_option("--default", words.numberFallback, "the number when the key is missing")->capture_default_str();
      },
      [&] {
        return Plan{"CeMyGetPrivateProfileInt",
                    ProfileReadNumberRequest(words.file, words.section, words.key, words.numberFallback),
                    DecodeProfileNumber};
      });
  Add(*profile, chosen, "set", "write a value, adding the file, section or key where missing (CeMyWritePrivateProfileString)",
      [&](CLI::App& c) {
        place(c);
        c.add_option("value", words.value, "the value")->required();
      },
      [&] {
        return Plan{"CeMyWritePrivateProfileString",
                    ProfileWriteRequest(words.file, words.section, words.key, words.value), DecodeProfileWrite};
      });
}

void AddRegistry(CLI::App& app, std::optional<Plan>& chosen, Words& words) {
  auto* registry = app.add_subcommand("registry", "string values of the device registry")->require_subcommand(1);
  const auto place = [&](CLI::App& c) {
    c.add_option("root", words.root, "HKEY_LOCAL_MACHINE (HKLM), HKEY_CURRENT_USER (HKCU), "
                                     "HKEY_CLASSES_ROOT (HKCR) or HKEY_USERS (HKU)")
        ->required();
    c.add_option("key", words.key, "the key path below the root")->required();
    c.add_option("--sub-key", words.subKey, "a key below the key path");
  };
  Add(*registry, chosen, "get", "read a string value (CeGetRegValue)",
      [&](CLI::App& c) {
        place(c);
        c.add_option("name", words.name, "the value's name (none: the key's unnamed value)");
      },
      [&] {
        return Plan{"CeGetRegValue", RegistryRequest(words.root, words.key, words.subKey, words.name, ""),
                    DecodeRegistryGet};
      });
  Add(*registry, chosen, "set", "write a string value, creating its key where missing (CeSetRegValue)",
      [&](CLI::App& c) {
        place(c);
        c.add_option("name", words.name, "the value's name (\"\": the key's unnamed value)")->required();
        c.add_option("data", words.data, "the text to store")->required();
      },
      [&] {
        return Plan{"CeSetRegValue", RegistryRequest(words.root, words.key, words.subKey, words.name, words.data),
                    DecodeRegistrySet};
      });
  Add(*registry, chosen, "save", "save the registry to a file on the device (CeSaveRegistry)",
      [&](CLI::App& c) { c.add_option("file", words.file, "the file's device path")->required(); },
      [&] { return Plan{"CeSaveRegistry", SaveRegistryRequest(words.file), DecodeSaveRegistry}; });
}

void AddDevice(CLI::App& app, std::optional<Plan>& chosen, Words& words) {
  auto* device = app.add_subcommand("device", "what the device is")->require_subcommand(1);
  Add(*device, chosen, "info", "processor and operating system (CeGetProcessor)", nullptr,
      [] { return Plan{"CeGetProcessor", {}, DecodeProcessor}; });
  Add(*device, chosen, "locale", "the user's default locale (CeGetUserDefaultLCID)", nullptr,
      [] { return Plan{"CeGetUserDefaultLCID", {}, DecodeLocale}; });
  Add(*device, chosen, "version", "the remote-control module's interface version (CeGetDLLVersion)", nullptr,
      [] { return Plan{"CeGetDLLVersion", {}, DecodeModuleVersion}; });

  auto* com = app.add_subcommand("com", "COM servers on the device")->require_subcommand(1);
  Add(*com, chosen, "register", "register a .DLL, .EXE or .OCX server by its own DllRegisterServer (CeRegisterCOM)",
      [&](CLI::App& c) { c.add_option("file", words.file, "the server's device path")->required(); },
      [&] { return Plan{"CeRegisterCOM", RegisterComRequest(words.file), DecodeRegisterCom}; });

  Add(app, chosen, "raw", "call any remote call with request bytes in hex",
      [&](CLI::App& c) {
        c.add_option("call", words.name, "the remote call's name, such as CeGetRemStatus")->required();
        c.add_option("hex", words.hex, "the request bytes, such as 31 00 09 00 or \"31 00 09 00\"");
      },
      [&] { return Plan{words.name, RawRequest(words.hex), DecodeRaw}; });
}

std::string OutcomeName(Outcome outcome) {
  switch (outcome) {
    case Outcome::done: return "done";
    case Outcome::negative: return "negative";
    case Outcome::unexpected: return "unexpected";
  }
  return "failed";
}

// Paths and names are the user's bytes: what is not UTF-8 shows as U+FFFD.
std::string Json(const nlohmann::json& json) { return json.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace); }

std::string ReadToken(const std::string& tokenFile) {
  const auto file = tokenFile.empty() ? host::DefaultServiceTokenFile() : std::filesystem::path(tokenFile);
  const auto token = host::ReadServiceToken(file);
  if (!token.token) throw ClientFailure(token.problem);
  return *token.token;
}

}  // namespace

int RunMarvoxctl(const std::vector<std::string>& arguments, std::ostream& out, std::ostream& err) {
  CLI::App app{"marvoxctl: remote control of a Marvox operator panel through its device service", "marvoxctl"};
  app.footer("Exit status: 0 done, 1 a negative outcome (such as the runtime not running), 2 a usage error,\n"
             "3 the conversation with the service failed (no connection, the token refused, a call the service\n"
             "does not offer, a reply the call does not give).");
  app.require_subcommand(1);
  app.fallthrough();
  ConnectionOptions connection;
  app.add_option("--host", connection.host, "the device service's host")->envname("MARVOX_HOST")->capture_default_str();
  app.add_option("--port", connection.port, "its port")->envname("MARVOX_PORT")->capture_default_str();
  app.add_option("--token-file", connection.tokenFile,
                 "the device's token file (default: service.token of the simulated device in use; on Windows in "
                 "%LOCALAPPDATA%\\marvox-remote)")
      ->envname("MARVOX_TOKEN_FILE");
  // A day at most: a far longer wait overflows the clock it is added to.
  app.add_option("--timeout", connection.timeoutSeconds, "seconds to wait for the service; 0 waits without limit")
      ->capture_default_str()
      ->check(CLI::Range(0.0, 86400.0));
  app.add_flag("--json", connection.json, "print the decoded answer as JSON");
  app.add_flag("--trace", connection.trace, "show the request and reply bytes on standard error");

  std::optional<Plan> chosen;
  Words words;
  AddRuntime(app, chosen, words);
  AddTasks(app, chosen, words);
  AddProfile(app, chosen, words);
  AddRegistry(app, chosen, words);
  AddDevice(app, chosen, words);

  const auto fail = [&](int status, const std::string& message) {
    err << "marvoxctl: " << message << "\n";
    if (connection.json) out << Json(nlohmann::json{{"outcome", "failed"}, {"message", message}}) << "\n";
    return status;
  };
  try {
    std::vector<std::string> reversed(arguments.rbegin(), arguments.rend());
    app.parse(reversed);
  } catch (const CLI::ParseError& error) {
    return app.exit(error, out, err) == 0 ? kExitDone : kExitUsage;
  } catch (const UsageError& error) {
    return fail(kExitUsage, error.what());
  }
  if (!chosen) return fail(kExitUsage, "no remote call was chosen");

  Bytes reply;
  try {
    ServiceClient client(connection.host, connection.port, ReadToken(connection.tokenFile),
                         std::chrono::ceil<std::chrono::milliseconds>(
                             std::chrono::duration<double>(connection.timeoutSeconds)));
    if (connection.trace) err << "request " << chosen->call << ", " << chosen->request.size() << " bytes: "
                              << tools::FormatHex(chosen->request) << "\n";
    try {
      reply = client.Call(chosen->call, chosen->request);
    } catch (const ClientFailure& error) {
      throw ClientFailure(chosen->call + ": " + error.what());
    }
    if (connection.trace) err << "reply, " << reply.size() << " bytes: " << tools::FormatHex(reply) << "\n";
  } catch (const ClientFailure& error) {
    return fail(kExitConnection, error.what());
  }

  const auto decoded = chosen->decode(reply);
  if (connection.json) {
    auto json = decoded.data;
    json["call"] = chosen->call;
    json["outcome"] = OutcomeName(decoded.outcome);
    json["message"] = decoded.words;
    json["reply"] = tools::FormatHex(reply);
    out << Json(json) << "\n";
  }
  if (decoded.outcome == Outcome::unexpected) {
    err << "marvoxctl: " << decoded.words << "\n";
    return kExitConnection;
  }
  if (!connection.json) out << decoded.words << "\n";
  return decoded.outcome == Outcome::done ? kExitDone : kExitNegative;
}

}  // namespace marvox::client
