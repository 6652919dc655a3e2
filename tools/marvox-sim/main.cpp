// Sets up and inspects simulated devices.
#include <CLI/CLI.hpp>
#include <iostream>
#include <sstream>

#include "certificate_pin.h"
#include "command_line.h"
#include "key_file.h"
#include "marvox/host/service_token.h"
#include "marvox/host/tool_files.h"
#include "marvox/host_platform/device_choice.h"
#include "marvox/sim/device.h"
#include "marvox/text/utf16.h"
#include "marvox/version.h"
#include "registry_command.h"
#include "service_pairing.h"

namespace {

namespace fs = std::filesystem;

// "4.10" into major 4 and minor 10.
bool ParseVersion(const std::string& text, marvox::sim::DeviceSettings& settings) {
  std::istringstream in(text);
  char dot = 0;
  std::uint32_t major = 0, minor = 0;
  if (!(in >> major >> dot >> minor) || dot != '.' || !in.eof()) return false;
  settings.osMajor = major;
  settings.osMinor = minor;
  return true;
}

// Copies the stand-in runtime that comes with this tool to a device path.
void InstallRuntime(std::string directory) {
  if (!directory.empty() && directory.back() != '\\') directory += '\\';
  const std::string target = directory.empty() ? "\\Windows\\Marvox.EXE" : directory + "BIN\\Marvox.EXE";
  const auto devicePath = marvox::text::FromUtf8(target);
  if (!devicePath) throw std::runtime_error("not a device path: " + target);
  marvox::sim::CopyIntoDevice(marvox::host::ToolFile("marvox-runtime"), *devicePath, true);
  std::cout << "runtime installed: " << target << " (" << marvox::sim::HostPath(*devicePath).value_or("?").string()
            << ")\n";
}

// "\\Card=/srv/card" into a volume; its host folder is taken from the current folder.
bool ParseVolume(const std::string& text, marvox::sim::DeviceSettings& settings) {
  const auto equals = text.find('=');
  if (equals == std::string::npos || equals + 1 == text.size()) return false;
  const auto folder = text.substr(0, equals);
  const auto folderText = marvox::text::FromUtf8(folder);
  if (!folderText || !marvox::sim::IsMountFolder(*folderText)) return false;
  settings.volumes.push_back({folder, fs::absolute(text.substr(equals + 1))});
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  CLI::App app{"marvox-sim: simulated Windows CE devices"};
  app.require_subcommand(1);
  app.set_version_flag("--version", "marvox-sim " + std::string(marvox::kVersion));
  fs::path folder;
  app.add_option("--device", folder, "the device's folder (default: $MARVOX_DEVICE, else the user's)");

  marvox::sim::DeviceSettings settings;
  std::string version = "5.0";
  std::string platformType;
  auto* create = app.add_subcommand("create", "create a device, or refresh one and rewrite its settings");
  create->add_option("--os", version, "operating-system version, major.minor (4.10 is CE 4.1)")->capture_default_str();
  create->add_option("--platform-id", settings.platformId, "platform identifier; 3 is Windows CE")->capture_default_str();
  create->add_option("--platform-type", platformType, "platform type text (unset: the query fails)");
  create->add_option("--locale", settings.locale, "user default locale identifier")->capture_default_str();
  bool withoutRegCopyFile = false;
  create->add_flag("--without-RegCopyFile", withoutRegCopyFile, "a core library that lacks the registry copy function");
  std::vector<std::string> volumes;
  create->add_option("--volume", volumes,
                     "a host folder mounted at a device folder, as a storage card: DEVICE-FOLDER=HOST-FOLDER, "
                     "such as '\\Storage Card=/srv/card' (repeatable)");

  auto* show = app.add_subcommand("show", "print the device's folder and settings");

  marvox::simulator::RegistryOptions registryOptions;
  const auto registry = marvox::simulator::AddRegistryCommands(app, registryOptions);
  std::string runtimeDirectory;
  auto* installRuntime = app.add_subcommand(
      "install-runtime", "install the stand-in runtime as \\Windows\\Marvox.EXE, or as DIR\\BIN\\Marvox.EXE");
  installRuntime->add_option("--dir", runtimeDirectory, "installation directory, such as \\Panel");

  if (const auto status = marvox::tools::ParseCommandLine(app, argc, argv)) return *status;
  if (const auto problem = marvox::platform::SettleDevice(folder); !problem.empty()) {
    std::cerr << "marvox-sim: " << problem << "\n";
    return 1;
  }
  try {
    if (*create) {
      if (!ParseVersion(version, settings)) {
        std::cerr << "marvox-sim: --os takes major.minor, such as 4.10\n";
        return 2;
      }
      for (const auto& volume : volumes) {
        if (!ParseVolume(volume, settings)) {
          std::cerr << "marvox-sim: --volume takes DEVICE-FOLDER=HOST-FOLDER, such as '\\Storage Card=/srv/card': "
                    << volume << "\n";
          return 2;
        }
      }
      if (!platformType.empty()) settings.platformType = platformType;
      settings.coreHasRegCopyFile = !withoutRegCopyFile;
      const fs::path target = fs::absolute(marvox::sim::SelectedDeviceFolder());
      marvox::sim::CreateDevice(target, settings);
      // The device service's token and key come with the device; a refreshed device keeps its own.
      const auto tokenFile = marvox::host::DefaultServiceTokenFile();
      const auto keyFile = marvox::pairing::KeyFileBeside(tokenFile);
      const auto pairing = marvox::pairing::EnsurePairing(tokenFile, keyFile);
      if (!pairing.made) {
        std::cerr << "marvox-sim: " << pairing.problem << "\n";
        return 1;
      }
      std::cout << "device ready: " << target.string() << "\n"
                << "service token file: " << tokenFile.string() << "\n"
                << "service key file: " << keyFile.string() << "\n"
                << marvox::pairing::PinLine(pairing.made->credentials.Fingerprint()) << "\n";
    } else if (*installRuntime) {
      InstallRuntime(runtimeDirectory);
    } else if (*show) {
      const auto current = marvox::sim::CurrentDeviceFolder();
      const auto shown = marvox::sim::ReadSettings(current);
      std::cout << "device: " << current.string() << "\n"
                << "os: " << shown.osMajor << "." << shown.osMinor << " (build " << shown.osBuild
                << ", platform id " << shown.platformId << ")\n"
                << "platform type: " << shown.platformType.value_or("(unset)") << "\n"
                << "locale: " << shown.locale << "\n"
                << "core library exports RegCopyFile: " << (shown.coreHasRegCopyFile ? "yes" : "no") << "\n";
      for (const auto& volume : shown.volumes) {
        std::cout << "volume: " << volume.folder << " = " << volume.host.string() << "\n";
      }
    } else {
      return marvox::simulator::RunRegistryCommand(registry, registryOptions);
    }
  } catch (const std::exception& error) {
    std::cerr << "marvox-sim: " << error.what() << "\n";
    return 1;
  }
  return 0;
}
