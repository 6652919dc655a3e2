#include "simulated_fleet.h"

#include <fstream>
#include <stdexcept>

#include "certificate_pin.h"
#include "marvox/host/service_token.h"
#include "marvox/host_platform/host_modules.h"
#include "marvox/host_platform/host_processes.h"
#if MARVOX_SIMULATED_DEVICE
#include "marvox/sim/device.h"
#endif

namespace marvox::testing {
namespace fs = std::filesystem;

namespace {

constexpr const char16_t* kRuntime = u"\\Panel\\BIN\\Marvox.EXE";

std::string PanelName(std::size_t index, std::size_t count) {
  const auto number = std::to_string(index + 1);
  const auto width = std::max<std::size_t>(2, std::to_string(count).size());
  return "panel-" + std::string(width - std::min(width, number.size()), '0') + number;
}

// A TOML basic string.
std::string Quoted(const std::string& text) {
  std::string quoted = "\"";
  for (const char character : text) {
    if (character == '"' || character == '\\') quoted += '\\';
    quoted += character;
  }
  return quoted + "\"";
}

#if MARVOX_SIMULATED_DEVICE
fs::path DeviceHostPath(const fs::path& device, const std::u16string& devicePath) {
  fs::path path = sim::FileSystemRoot(device);
  std::u16string component;
  for (const char16_t unit : devicePath + u"\\") {
    if (unit != u'\\') {
      component += unit;
    } else if (!component.empty()) {
      path /= fs::path(component);
      component.clear();
    }
  }
  return path;
}
#endif

}  // namespace

SimulatedFleet::SimulatedFleet(const fs::path& folder, std::size_t panels)
    : folder_(fs::absolute(folder)), inventory_(folder_ / "devices.toml") {
  fs::create_directories(folder_);
  for (std::size_t i = 0; i < panels; ++i) {
    Panel panel{PanelName(i, panels), folder_ / PanelName(i, panels), nullptr};
    auto build = ThisServiceBuild();
#if MARVOX_SIMULATED_DEVICE
    sim::DeviceSettings settings;
    static constexpr std::uint32_t kLocales[] = {1033, 1031, 1036, 1040};
    static constexpr std::pair<std::uint32_t, std::uint32_t> kVersions[] = {{5, 0}, {4, 10}, {6, 0}};
    settings.locale = kLocales[i % std::size(kLocales)];
    std::tie(settings.osMajor, settings.osMinor) = kVersions[i % std::size(kVersions)];
    sim::CreateDevice(panel.folder / "device", settings);
    const auto runtime = DeviceHostPath(panel.folder / "device", kRuntime);
    fs::create_directories(runtime.parent_path());
    fs::copy_file(platform::ThisProgramFolder() / platform::ExecutableFileName("marvox-runtime"), runtime,
                  fs::copy_options::overwrite_existing);
    build.prefix = {"--device", (panel.folder / "device").string()};
#endif
    panel.service = std::make_unique<ServiceProcess>(panel.folder / "service", std::vector<std::string>{}, build);
    if (!panel.service->started())
      throw std::runtime_error("the service of " + panel.name + " did not start:\n" + panel.service->Log());
    entries_.push_back({panel.name, panel.service->port(), panel.service->tokenFile(),
                        {"fleet", i % 2 ? "even" : "odd"}});
    panels_.push_back(std::move(panel));
  }
  WriteInventory();
}

SimulatedFleet::~SimulatedFleet() {
#if MARVOX_SIMULATED_DEVICE
  for (const auto& panel : panels_) platform::KillHostProcesses(DeviceHostPath(panel.folder / "device", kRuntime));
#endif
  panels_.clear();
  std::error_code ignored;
  fs::remove_all(folder_, ignored);
}

fs::path SimulatedFleet::HostPath(std::size_t panel, const std::u16string& devicePath) const {
#if MARVOX_SIMULATED_DEVICE
  return DeviceHostPath(panels_[panel].folder / "device", devicePath);
#else
  (void)panel;
  return fs::path(devicePath);
#endif
}

fs::path SimulatedFleet::RuntimeJournal(std::size_t panel) const {
  return HostPath(panel, kRuntime).string() + ".journal";
}

void SimulatedFleet::AddUnreachable(const std::string& name) {
  refused_.push_back(std::make_unique<RefusedPort>());
  AddEntryAt(name, refused_.back()->port());
}

void SimulatedFleet::AddSilent(const std::string& name, std::uint16_t port) { AddEntryAt(name, port); }

void SimulatedFleet::AddEntryAt(const std::string& name, std::uint16_t port) {
  entries_.push_back({name, port, panels_.front().service->tokenFile(), {"fleet"}});
  WriteInventory();
}

void SimulatedFleet::AddWrongToken(const std::string& name) {
  // A fresh token, which no service has, beside the panels' certificate.
  const auto tokenFile = folder_ / (name + ".token");
  const auto token = host::FreshToken();
  if (!token || !pairing::WriteTokenFile(tokenFile, *token, panels_.front().service->pin()))
    throw std::runtime_error("cannot make " + tokenFile.string());
  entries_.push_back({name, panels_.front().service->port(), tokenFile, {"fleet"}});
  WriteInventory();
}

// Token files are named from the inventory's folder, so that a client of
// the Windows build under Wine finds them as well as one of this build.
void SimulatedFleet::WriteInventory() const {
  std::ofstream out(inventory_, std::ios::trunc);
  for (const auto& entry : entries_) {
    out << "[devices." << Quoted(entry.name) << "]\nhost = \"127.0.0.1\"\nport = " << entry.port
        << "\ntoken-file = " << Quoted(fs::relative(entry.tokenFile, folder_).string()) << "\ntags = [";
    for (std::size_t i = 0; i < entry.tags.size(); ++i) out << (i ? ", " : "") << Quoted(entry.tags[i]);
    out << "]\n\n";
  }
  if (!out) throw std::runtime_error("cannot write " + inventory_.string());
}

}  // namespace marvox::testing
