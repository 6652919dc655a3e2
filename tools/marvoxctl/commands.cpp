#include "commands.h"

#include <CLI/CLI.hpp>
#include <functional>
#include <iostream>
#include <optional>

#include "bytes.h"
#include "client_credentials.h"
#include "frames.h"
#include "dashboard/dashboard.h"
#include "fleet/fleet.h"
#include "fleet/inventory_listing.h"
#include "marvox/host/service_token.h"
#include "marvox/version.h"
#include "plans.h"
#include "replies.h"
#include "requests.h"
#include "single_device.h"
#include "terminal_text.h"

namespace marvox::client {
namespace {

struct ConnectionOptions {
  std::string host = "127.0.0.1";
  std::uint16_t port = protocol::kDefaultPort;
  std::string tokenFile;
  bool plain = false;
  double timeoutSeconds = 30;
  bool json = false;
  bool trace = false;
};

// Running on the devices of an inventory instead of one service.
struct FleetOptions {
  std::string inventory;
  std::vector<std::string> selection;
  std::size_t parallel = 32;
  bool dryRun = false;
  std::string auditLog, auditVia, auditDevice;
};

// A subcommand of a group, named by its command's last word.
void Add(CLI::App& group, std::optional<Command>& chosen, Command command, const std::string& description,
         const std::function<void(CLI::App&)>& arguments = nullptr) {
  const auto name = NameOf(command);
  auto* subcommand = group.add_subcommand(std::string(name.substr(name.rfind(' ') + 1)), description);
  if (arguments) arguments(*subcommand);
  subcommand->callback([&chosen, command] { chosen = command; });
}

void AddRuntime(CLI::App& app, std::optional<Command>& chosen, Words& words) {
  auto* runtime = app.add_subcommand("runtime", "the operator-panel runtime")->require_subcommand(1);
  Add(*runtime, chosen, Command::RuntimeStatus, "whether the runtime runs (CeGetRemStatus)");
  Add(*runtime, chosen, Command::RuntimeStart,
      "start the runtime from its installation directory or its executable (CeStartRuntime)",
      [&](CLI::App& c) { c.add_option("path", words.path, "a directory (holding BIN\\Marvox.EXE) or a .exe")->required(); });
  Add(*runtime, chosen, Command::RuntimeStop, "ask the runtime to stop (CeStopRuntime)");
  Add(*runtime, chosen, Command::RuntimeReload, "ask the runtime to reload its screen (CeReloadScreen)");
  Add(*runtime, chosen, Command::RuntimePost, "post a window message to the runtime (CePostMessage)", [&](CLI::App& c) {
    c.add_option("message", words.message, "the message number (decimal or 0x hex)")->required();
    c.add_option("wparam", words.wParam, "its wParam")->capture_default_str();
    c.add_option("lparam", words.lParam, "its lParam")->capture_default_str();
  });
}

void AddTasks(CLI::App& app, std::optional<Command>& chosen, Words& words) {
  auto* task = app.add_subcommand("task", "the runtime's tasks")->require_subcommand(1);
  Add(*task, chosen, Command::TaskStart, "start a task; launches the runtime with it when it does not run (CeStartTask)",
      [&](CLI::App& c) {
        c.add_option("directory", words.directory, "the runtime's installation directory")->required();
        c.add_option("name", words.task, "the task")->required();
      });
  Add(*task, chosen, Command::TaskEnd, "end a task (CeEndTask)",
      [&](CLI::App& c) { c.add_option("name", words.task, "the task")->required(); });
  Add(*task, chosen, Command::TaskCheck, "ask the runtime about several tasks (CeCheckTasksRunning)",
      [&](CLI::App& c) { c.add_option("names", words.tasks, "the tasks")->required(); });
}

void AddProfile(CLI::App& app, std::optional<Command>& chosen, Words& words) {
  auto* profile = app.add_subcommand("profile", "values in INI-style profile files on the device")->require_subcommand(1);
  const auto place = [&](CLI::App& c) {
    c.add_option("file", words.file, "the profile file's device path")->required();
    c.add_option("section", words.section, "the section")->required();
    c.add_option("key", words.key, "the key")->required();
  };
  Add(*profile, chosen, Command::ProfileGet, "read a text value (CeMyGetPrivateProfileString)", [&](CLI::App& c) {
    place(c);
    c.add_option("--default", words.fallback, "the text when the key is missing");
  });
  Add(*profile, chosen, Command::ProfileGetNumber, "read a number (CeMyGetPrivateProfileInt)", [&](CLI::App& c) {
    place(c);
    c.add_option("--default", words.numberFallback, "the number when the key is missing")->capture_default_str();
  });
  Add(*profile, chosen, Command::ProfileSet,
      "write a value, adding the file, section or key where missing (CeMyWritePrivateProfileString)", [&](CLI::App& c) {
        place(c);
        c.add_option("value", words.value, "the value")->required();
      });
}

void AddRegistry(CLI::App& app, std::optional<Command>& chosen, Words& words) {
  auto* registry = app.add_subcommand("registry", "string values of the device registry")->require_subcommand(1);
  const auto place = [&](CLI::App& c) {
    c.add_option("root", words.root, "HKEY_LOCAL_MACHINE (HKLM), HKEY_CURRENT_USER (HKCU), "
                                     "HKEY_CLASSES_ROOT (HKCR) or HKEY_USERS (HKU)")
        ->required();
    c.add_option("key", words.key, "the key path below the root")->required();
    c.add_option("--sub-key", words.subKey, "a key below the key path");
  };
  Add(*registry, chosen, Command::RegistryGet, "read a string value (CeGetRegValue)", [&](CLI::App& c) {
    place(c);
    c.add_option("name", words.name, "the value's name (none: the key's unnamed value)");
  });
  Add(*registry, chosen, Command::RegistrySet, "write a string value, creating its key where missing (CeSetRegValue)",
      [&](CLI::App& c) {
        place(c);
        c.add_option("name", words.name, "the value's name (\"\": the key's unnamed value)")->required();
        c.add_option("data", words.data, "the text to store")->required();
      });
  Add(*registry, chosen, Command::RegistrySave, "save the registry to a file on the device (CeSaveRegistry)",
      [&](CLI::App& c) { c.add_option("file", words.file, "the file's device path")->required(); });
}

void AddDevice(CLI::App& app, std::optional<Command>& chosen, Words& words) {
  auto* device = app.add_subcommand("device", "what the device is")->require_subcommand(1);
  Add(*device, chosen, Command::DeviceInfo, "processor and operating system (CeGetProcessor)");
  Add(*device, chosen, Command::DeviceLocale, "the user's default locale (CeGetUserDefaultLCID)");
  Add(*device, chosen, Command::DeviceVersion, "the remote-control module's interface version (CeGetDLLVersion)");

  auto* com = app.add_subcommand("com", "COM servers on the device")->require_subcommand(1);
  Add(*com, chosen, Command::ComRegister,
      "register a .DLL, .EXE or .OCX server by its own DllRegisterServer (CeRegisterCOM)",
      [&](CLI::App& c) { c.add_option("file", words.file, "the server's device path")->required(); });

  Add(app, chosen, Command::Raw, "call any remote call with request bytes in hex", [&](CLI::App& c) {
    c.add_option("call", words.name, "the remote call's name, such as CeGetRemStatus")->required();
    c.add_option("hex", words.hex, "the request bytes, such as 31 00 09 00 or \"31 00 09 00\"");
  });
}

void AddFleetOptions(CLI::App& app, FleetOptions& fleet) {
  app.add_option("--devices", fleet.inventory,
                 "the inventory of devices, a TOML file (default: devices.toml in the user's configuration folder, "
                 "marvox-remote)")
      ->envname("MARVOX_DEVICES");
  app.add_option("--on", fleet.selection,
                 "run on the devices of the inventory with these names or tags (all: every device)")
      ->delimiter(',');
  app.add_option("--parallel", fleet.parallel, "with --on: devices asked at once")
      ->capture_default_str()
      ->check(CLI::Range(1, 1024));
  app.add_flag("--dry-run", fleet.dryRun, "print the call and its request bytes (per device with --on); send nothing");
  app.add_option("--audit-log", fleet.auditLog,
                 "where calls that change a device are recorded: with --on, in the dashboard, and for one device "
                 "when this, MARVOX_AUDIT_LOG or --audit-via is given (default: audit.log in the user's data "
                 "folder, marvox-remote)")
      ->envname("MARVOX_AUDIT_LOG");
  app.add_option("--audit-via", fleet.auditVia,
                 "who makes the changes, as the audit log records it (default: fleet with --on, marvoxctl for one "
                 "device); for one device, also asks that its changes be recorded");
  app.add_option("--audit-device", fleet.auditDevice,
                 "for one device: its name in the audit log (default: its address)");
}

void AddInventory(CLI::App& app, bool& chosen) {
  auto* inventory = app.add_subcommand(
      "inventory", "the devices of the inventory (or those of --on) as marvoxctl reads them; --json for other programs");
  inventory->callback([&chosen] { chosen = true; });
}

void AddDashboard(CLI::App& app, DashboardOptions& options, bool& chosen) {
  auto* dashboard = app.add_subcommand(
      "dashboard", "a local web page of the inventory's devices (the first line printed is its address, with its key)");
  dashboard->add_option("--listen", options.listen, "ADDRESS:PORT to serve on; port 0 picks a free one")
      ->capture_default_str();
  dashboard->add_flag("--insecure-listen", options.insecureListen,
                      "allow an address that is not loopback (plain HTTP, the key in the URL: prefer an SSH tunnel)");
  dashboard->add_flag("--allow-actions", options.allowActions,
                      "give the page its buttons and writes (recorded in the audit log); without it the page only reads");
  dashboard->add_option("--keep-answers", options.keepSeconds,
                        "seconds an answer of a device serves every open page before the device is asked again")
      ->capture_default_str()
      ->check(CLI::Range(0.0, 3600.0));
  const auto most = std::to_string(std::chrono::duration_cast<std::chrono::seconds>(kDashboardMaxTimeout).count());
  dashboard->footer("The dashboard's calls always have a limit: a --timeout of 0 (no limit), or one over " + most +
                    " seconds, is " + most + " seconds there.");
  dashboard->callback([&chosen] { chosen = true; });
}

// The token file named, or with "-" its contents on standard input (a
// token that lives in a vault, and never in a file), read as far as a token
// file may be long.
host::TokenFile ReadToken(const std::string& tokenFile, std::istream& in) {
  if (tokenFile != "-")
    return host::ReadServiceToken(tokenFile.empty() ? host::DefaultServiceTokenFile() : std::filesystem::path(tokenFile));
  std::string contents(host::kMaxTokenFileBytes + 1, '\0');
  in.read(contents.data(), static_cast<std::streamsize>(contents.size()));
  contents.resize(static_cast<std::size_t>(in.gcount()));
  if (contents.size() > host::kMaxTokenFileBytes)
    return {std::nullopt, std::nullopt,
            "standard input holds more than a token file does (" + std::to_string(host::kMaxTokenFileBytes) + " bytes)"};
  return host::ParseServiceToken(contents, "standard input");
}

// Whether the option was typed, rather than taken from the environment.
bool Typed(const CLI::App& app, const std::string& name) {
  const auto* option = app.get_option(name);
  const auto& order = app.parse_order();
  return std::find(order.begin(), order.end(), option) != order.end();
}

// The options of one device and those of an inventory exclude each other.
void CheckFleetOptions(const CLI::App& app, bool onInventory) {
  for (const char* name : {"--host", "--port", "--token-file", "--audit-device"}) {
    if (onInventory && Typed(app, name))
      throw UsageError(std::string(name) + " names one device's service; with --on and in the dashboard the inventory "
                                           "names each device's");
  }
  if (onInventory && Typed(app, "--plain"))
    throw UsageError("--plain is for one device's service; with --on and in the dashboard, plain = true in the "
                     "inventory says it of a device");
  for (const char* name : {"--devices", "--parallel"}) {
    if (!onInventory && Typed(app, name))
      throw UsageError(std::string(name) + " is for the devices of an inventory: say which with --on");
  }
}

std::unique_ptr<AuditLog> OpenAuditLog(const FleetOptions& fleet, const Environment& environment) {
  const auto file =
      fleet.auditLog.empty() ? DefaultAuditLogFile(environment) : std::filesystem::path(fleet.auditLog);
  return std::make_unique<AuditLog>(file, UserName(environment));
}

std::chrono::milliseconds Timeout(double seconds) {
  return std::chrono::ceil<std::chrono::milliseconds>(std::chrono::duration<double>(seconds));
}

}  // namespace

int RunMarvoxctl(const std::vector<std::string>& arguments, std::ostream& out, std::ostream& err) {
  return RunMarvoxctl(arguments, std::cin, out, err);
}

int RunMarvoxctl(const std::vector<std::string>& arguments, std::istream& in, std::ostream& out, std::ostream& err) {
  CLI::App app{"marvoxctl: remote control of a Marvox operator panel through its device service", "marvoxctl"};
  app.footer("Exit status: 0 done, 1 a negative outcome (such as the runtime not running), 2 a usage error,\n"
             "3 the conversation with the service failed (no connection, the token refused, a call the service\n"
             "does not offer, a reply the call does not give). With --on: 3 when any device could not be reached\n"
             "or failed, else 1 when any answered a negative outcome.");
  app.require_subcommand(1);
  app.set_version_flag("--version", "marvoxctl " + std::string(kVersion));
  app.fallthrough();
  ConnectionOptions connection;
  app.add_option("--host", connection.host, "the device service's host")->envname("MARVOX_HOST")->capture_default_str();
  app.add_option("--port", connection.port, "its port")->envname("MARVOX_PORT")->capture_default_str();
  app.add_option("--token-file", connection.tokenFile,
                 "the device's token file (default: service.token of the simulated device in use; on Windows in "
                 "%LOCALAPPDATA%\\marvox-remote)")
      ->envname("MARVOX_TOKEN_FILE");
  app.add_flag("--plain", connection.plain,
               "speak protocol 1 in plain text, without TLS, to a service started with --plain (loopback only)")
      ->envname("MARVOX_PLAIN");
  // A day at most: a far longer wait overflows the clock it is added to.
  app.add_option("--timeout", connection.timeoutSeconds,
                 "seconds by which the whole exchange with a device (connecting, hello, the call and its reply) "
                 "must be over; 0 waits without limit")
      ->capture_default_str()
      ->check(CLI::Range(0.0, 86400.0));
  app.add_flag("--json", connection.json, "print the decoded answer as JSON");
  app.add_flag("--trace", connection.trace, "show the request and reply bytes on standard error");
  FleetOptions fleet;
  AddFleetOptions(app, fleet);

  std::optional<Command> chosen;
  Words words;
  AddRuntime(app, chosen, words);
  AddTasks(app, chosen, words);
  AddProfile(app, chosen, words);
  AddRegistry(app, chosen, words);
  AddDevice(app, chosen, words);
  DashboardOptions dashboard;
  bool dashboardChosen = false;
  AddDashboard(app, dashboard, dashboardChosen);
  bool inventoryChosen = false;
  AddInventory(app, inventoryChosen);

  const auto fail = [&](int status, const std::string& message) {
    err << "marvoxctl: " << tools::EscapedForTerminal(message) << "\n";
    if (connection.json) out << JsonText(FailureJson(message)) << "\n";
    return status;
  };
  try {
    std::vector<std::string> reversed(arguments.rbegin(), arguments.rend());
    app.parse(reversed);
  } catch (const CLI::ParseError& error) {
    return app.exit(error, out, err) == 0 ? kExitDone : kExitUsage;
  }
  if (!chosen && !dashboardChosen && !inventoryChosen) return fail(kExitUsage, "no remote call was chosen");

  // Everything a usage error can be is found before any device is asked.
  const auto environment = ProcessEnvironment();
  const bool onInventory = dashboardChosen || inventoryChosen || !fleet.selection.empty();
  std::optional<Plan> plan;
  Inventory inventory;
  std::vector<InventoryDevice> devices;
  std::unique_ptr<AuditLog> audit;
  ListenAddress listen;
  try {
    CheckFleetOptions(app, onInventory);
    if (dashboardChosen) listen = ParseListenAddress(dashboard.listen, dashboard.insecureListen);
    if (chosen) plan = MakePlan(*chosen, words);
    if (!onInventory && connection.plain) {
      if (const auto refusal = PlainRefusal(connection.host)) throw UsageError("--plain: " + *refusal);
    }
    if (onInventory) {
      inventory = LoadInventory(fleet.inventory.empty() ? DefaultInventoryFile(environment)
                                                        : std::filesystem::path(fleet.inventory));
      const bool everyDevice = (dashboardChosen || inventoryChosen) && fleet.selection.empty();
      devices = SelectDevices(inventory, everyDevice ? std::vector<std::string>{"all"} : fleet.selection);
    }
    // One device's changes are recorded only when asked, as a controller
    // such as Ansible asks; the fleet's always.
    const bool auditAsked = onInventory || !fleet.auditLog.empty() || !fleet.auditVia.empty();
    if (dashboardChosen ? dashboard.allowActions : plan && plan->changesDevice && !fleet.dryRun && auditAsked)
      audit = OpenAuditLog(fleet, environment);
  } catch (const UsageError& error) {
    return fail(kExitUsage, error.what());
  }

  if (dashboardChosen) {
    return RunDashboard(dashboard, listen, devices, {fleet.parallel, Timeout(connection.timeoutSeconds), audit.get()}, out, err);
  }
  if (inventoryChosen) {
    PrintInventory(inventory, devices, connection.json, out);
    return kExitDone;
  }
  if (onInventory) {
    return RunFleet(*plan, devices,
                    {fleet.parallel, Timeout(connection.timeoutSeconds), connection.json, connection.trace,
                     fleet.dryRun, audit.get(), fleet.auditVia.empty() ? "fleet" : fleet.auditVia},
                    out, err);
  }
  if (fleet.dryRun) {
    out << plan->call << ", " << plan->request.size() << " bytes: " << tools::FormatHex(plan->request) << "\n";
    return kExitDone;
  }
  const auto address = connection.host + ":" + std::to_string(connection.port);
  const auto tokenFile = connection.tokenFile.empty() ? host::DefaultServiceTokenFile()
                                                      : std::filesystem::path(connection.tokenFile);
  SingleDeviceRun run{{fleet.auditDevice.empty() ? address : fleet.auditDevice, connection.host, connection.port,
                       tokenFile, {}, connection.plain},
                      ReadToken(connection.tokenFile, in),
                      Timeout(connection.timeoutSeconds),
                      connection.json,
                      connection.trace,
                      audit.get(),
                      fleet.auditVia.empty() ? "marvoxctl" : fleet.auditVia};
  return RunSingleDevice(*plan, run, out, err);
}

}  // namespace marvox::client
