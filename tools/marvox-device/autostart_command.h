#pragma once
#include <filesystem>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

namespace marvox::service {

// The name under which marvox-device registers to start at logon.
inline constexpr char kAutostartName[] = "marvox-device";

struct AutostartInstall {
  // As given after "autostart install", checked as serve checks them.
  std::vector<std::string> serveArguments;
  // The --module given before "autostart", if any.
  std::optional<std::filesystem::path> modulePath;
  // The service's token file, beside which its log goes unless serve's
  // arguments name a log file.
  std::filesystem::path tokenFile;
  bool logFileGiven = false;
};

// Registers "marvox-device serve ..." to start when this user logs on, in
// this user's session, through marvox-device-session (no console window),
// from the current folder; exit status 0 when registered, 1 when not.
int RunAutostartInstall(const AutostartInstall& install, std::ostream& out, std::ostream& err);
int RunAutostartUninstall(std::ostream& out, std::ostream& err);

}  // namespace marvox::service
