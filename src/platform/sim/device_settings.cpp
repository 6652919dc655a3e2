#include <unistd.h>

#include <charconv>
#include <fstream>
#include <sstream>

#include "device_paths.h"
#include "marvox/host_platform/owner_only_files.h"
#include "marvox/sim/device.h"

namespace marvox::sim {
namespace {

std::string Trim(std::string_view text) {
  const auto first = text.find_first_not_of(" \t\r");
  if (first == std::string_view::npos) return {};
  const auto last = text.find_last_not_of(" \t\r");
  return std::string(text.substr(first, last - first + 1));
}

void ParseNumber(const std::string& text, std::uint32_t& into) {
  std::uint32_t value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (error == std::errc() && end == text.data() + text.size()) into = value;
}

void ParseSwitch(const std::string& text, bool& into) {
  if (text == "yes") into = true;
  else if (text == "no") into = false;
}

constexpr std::string_view kVolumeKey = "volume";

// The device folder of a volume's key, "volume \Storage Card"; empty for
// every other key.
std::string VolumeFolder(const std::string& key) {
  if (key.size() <= kVolumeKey.size() || key.compare(0, kVolumeKey.size(), kVolumeKey) != 0) return {};
  const char separator = key[kVolumeKey.size()];
  return separator == ' ' || separator == '\t' ? Trim(std::string_view(key).substr(kVolumeKey.size())) : std::string();
}

}  // namespace

std::filesystem::path SettingsFile(const std::filesystem::path& folder) { return folder / kSettingsFileName; }

// A missing or malformed setting keeps its default: the platform must go on
// answering whatever the file holds.
DeviceSettings ReadSettings(const std::filesystem::path& folder) {
  DeviceSettings settings;
  std::ifstream file(SettingsFile(folder));
  std::string line;
  while (std::getline(file, line)) {
    const auto comment = line.find('#');
    if (comment != std::string::npos) line.erase(comment);
    const auto equals = line.find('=');
    if (equals == std::string::npos) continue;
    const std::string key = Trim(std::string_view(line).substr(0, equals));
    const std::string value = Trim(std::string_view(line).substr(equals + 1));
    if (key == "os.major") ParseNumber(value, settings.osMajor);
    else if (key == "os.minor") ParseNumber(value, settings.osMinor);
    else if (key == "os.build") ParseNumber(value, settings.osBuild);
    else if (key == "os.platform-id") ParseNumber(value, settings.platformId);
    else if (key == "platform-type") settings.platformType = value;
    else if (key == "locale") ParseNumber(value, settings.locale);
    else if (key == "core.RegCopyFile") ParseSwitch(value, settings.coreHasRegCopyFile);
    else if (const auto folder = VolumeFolder(key); !folder.empty() && !value.empty()) {
      settings.volumes.push_back({folder, value});
    }
  }
  return settings;
}

void WriteSettings(const std::filesystem::path& folder, const DeviceSettings& settings) {
  std::ostringstream text;
  text << "# Simulated Windows CE device: what its platform reports.\n"
       << "os.major = " << settings.osMajor << "\n"
       << "os.minor = " << settings.osMinor << "\n"
       << "os.build = " << settings.osBuild << "\n"
       << "# 3 is Windows CE\n"
       << "os.platform-id = " << settings.platformId << "\n";
  if (settings.platformType) {
    text << "platform-type = " << *settings.platformType << "\n";
  } else {
    text << "# platform-type = PocketPC   (unset: the platform-type query fails)\n";
  }
  text << "locale = " << settings.locale << "\n"
       << "# whether the core library exports RegCopyFile (yes or no; takes effect when the device is created)\n"
       << "core.RegCopyFile = " << (settings.coreHasRegCopyFile ? "yes" : "no") << "\n"
       << "# a host folder mounted at a device folder, as a storage card: volume DEVICE-FOLDER = HOST-FOLDER\n";
  if (settings.volumes.empty()) text << "# volume \\Storage Card = /srv/panel-card\n";
  for (const auto& volume : settings.volumes) {
    text << kVolumeKey << " " << volume.folder << " = " << volume.host.string() << "\n";
  }
  const auto path = SettingsFile(folder);
  const auto staged = std::filesystem::path(path).concat("." + std::to_string(getpid()));
  std::filesystem::remove(staged);  // a crashed writer's, with whatever mode it had
  if (const auto error = platform::CreateOwnerOnlyFile(staged))
    throw std::filesystem::filesystem_error("cannot write device settings", staged, error);
  {
    std::ofstream out(staged, std::ios::trunc);
    out << text.str();
    out.close();
    if (!out) throw std::filesystem::filesystem_error("cannot write device settings", staged, std::make_error_code(std::errc::io_error));
  }
  std::filesystem::rename(staged, path);
}

}  // namespace marvox::sim
