#pragma once
#include <cstddef>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "refused_port.h"
#include "service_process.h"

namespace marvox::testing {

// Several panels, each a device with its own device service on a free
// loopback port, and the inventory (devices.toml) that lists them. On the
// simulated device each panel is a device of its own (with the stand-in
// runtime installed as \Panel\BIN\Marvox.EXE, its locale and version varied
// from panel to panel); on Windows every service is on the machine. Failures
// throw, so that tests and benchmarks alike may use it.
class SimulatedFleet {
public:
  SimulatedFleet(const std::filesystem::path& folder, std::size_t panels);
  // Ends the runtimes that the panels launched, then the services.
  ~SimulatedFleet();
  SimulatedFleet(const SimulatedFleet&) = delete;
  SimulatedFleet& operator=(const SimulatedFleet&) = delete;

  // panel-01, panel-02, ...: tagged "fleet", the odd ones "odd", the even "even".
  std::size_t size() const { return panels_.size(); }
  const std::string& Name(std::size_t panel) const { return panels_[panel].name; }
  ServiceProcess& Service(std::size_t panel) { return *panels_[panel].service; }
  // The host path of a device path on the panel (on Windows the path itself).
  std::filesystem::path HostPath(std::size_t panel, const std::u16string& devicePath) const;
  // The journal of the panel's installed stand-in runtime.
  std::filesystem::path RuntimeJournal(std::size_t panel) const;

  // Entries of the inventory that no service answers: a loopback port that
  // refuses connections, and a service shown the token of another.
  void AddUnreachable(const std::string& name);
  void AddWrongToken(const std::string& name);
  // An entry at a port that sits on every call (a SilentListener's).
  void AddSilent(const std::string& name, std::uint16_t port);

  const std::filesystem::path& Inventory() const { return inventory_; }

private:
  struct Panel {
    std::string name;
    std::filesystem::path folder;  // the simulated device's
    std::unique_ptr<ServiceProcess> service;
  };
  struct Entry {
    std::string name;
    std::uint16_t port;
    std::filesystem::path tokenFile;
    std::vector<std::string> tags;
  };
  // With the token of the first panel.
  void AddEntryAt(const std::string& name, std::uint16_t port);
  void WriteInventory() const;

  std::filesystem::path folder_, inventory_;
  std::vector<Panel> panels_;
  std::vector<Entry> entries_;
  std::vector<std::unique_ptr<RefusedPort>> refused_;
};

}  // namespace marvox::testing
