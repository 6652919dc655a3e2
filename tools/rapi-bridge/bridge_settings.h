#pragma once
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "frames.h"

// Where the bridge finds the device service, and which module names it
// forwards calls for: the settings file bridge.ini in the user's settings
// folder (%APPDATA%\marvox-remote), with MARVOX_HOST, MARVOX_PORT,
// MARVOX_TOKEN_FILE and MARVOX_PLAIN over the same keys.
//
//   [bridge]
//   host = 127.0.0.1            ; the device service's host
//   port = 9870
//   token-file = panel.token    ; relative to this file's folder; default:
//                               ; the local service's token file
//   timeout = 30                ; seconds: the deadline of each exchange with the
//                               ; service (connecting and hello; a call and its
//                               ; reply), 0: none
//   plain = no                  ; yes: protocol 1 in plain text, to a service
//                               ; started with --plain (loopback only)
//   modules = RemCtrl.dll, ...  ; more module file names to forward calls for
namespace marvox::bridge {

// The file name of the module that the device service loads.
inline constexpr std::u16string_view kModuleFileName = u"marvoxremote.dll";

struct BridgeSettings {
  std::string host = "127.0.0.1";
  std::uint16_t port = protocol::kDefaultPort;
  // Empty: the token file of the device service on this machine.
  std::filesystem::path tokenFile;
  // The module's own file name first.
  std::vector<std::u16string> moduleNames{std::u16string(kModuleFileName)};
  // The deadline of each exchange with the service; zero: none.
  std::chrono::milliseconds timeout{30'000};
  // Protocol 1 in plain text instead of TLS, to a loopback host only.
  bool plain = false;
};

// Settings, or why there are none usable.
struct SettingsOutcome {
  std::optional<BridgeSettings> settings;
  std::string problem;
};

using EnvironmentLookup = std::function<std::optional<std::string>(std::string_view name)>;

// The settings of a file's bytes (UTF-8, or UTF-16LE with its byte-order
// mark; none at all for a missing file) found in folder, and of the
// environment over them. Keys compare without regard to letter case; lines
// that begin with ';' or '#' are comments; other sections are left alone.
// An unknown key, a value out of range, or plain text to a host that is not
// loopback is a problem.
SettingsOutcome ParseSettings(std::string_view fileBytes, const std::filesystem::path& folder,
                              const EnvironmentLookup& environment);

// The settings file in the user's settings folder.
std::filesystem::path SettingsFile();

// The settings of this process: SettingsFile() and the environment.
SettingsOutcome LoadSettings();

// Whether a tool's path of a module (a device path) names the module: its
// file name, without its folder and without regard to letter case, is one of
// the accepted names.
bool NamesTheModule(std::u16string_view dllPath, const std::vector<std::u16string>& accepted);

}  // namespace marvox::bridge
