#include "inventory_listing.h"

#include <nlohmann/json.hpp>

#include "device_answers.h"
#include "terminal_table.h"
#include "terminal_text.h"

namespace marvox::client {
namespace {

// A device spoken to in plain text says so beside its address.
std::string Address(const InventoryDevice& device) {
  return device.host + ":" + std::to_string(device.port) + (device.plain ? " (plain)" : "");
}

std::string Tags(const InventoryDevice& device) {
  std::string tags;
  for (const auto& tag : device.tags) tags += (tags.empty() ? "" : ",") + tag;
  return tags.empty() ? "-" : tags;
}

}  // namespace

void PrintInventory(const Inventory& inventory, const std::vector<InventoryDevice>& devices, bool json,
                    std::ostream& out) {
  if (json) {
    auto listed = nlohmann::json::array();
    for (const auto& device : devices) {
      listed.push_back({{"name", device.name}, {"host", device.host}, {"port", device.port},
                        {"token-file", device.tokenFile.string()}, {"tags", device.tags}, {"plain", device.plain}});
    }
    out << JsonText({{"file", inventory.file.string()}, {"devices", listed}}) << "\n";
    return;
  }
  std::vector<std::size_t> widths = {6, 7, 4};
  for (const auto& device : devices) {
    widths[0] = std::max(widths[0], Columns(tools::EscapedForTerminal(device.name)));
    widths[1] = std::max(widths[1], Columns(tools::EscapedForTerminal(Address(device))));
    widths[2] = std::max(widths[2], Columns(tools::EscapedForTerminal(Tags(device))));
  }
  PrintRow(out, {"DEVICE", "ADDRESS", "TAGS", "TOKEN FILE"}, widths);
  for (const auto& device : devices) PrintRow(out, {device.name, Address(device), Tags(device), device.tokenFile.string()}, widths);
  out << devices.size() << (devices.size() == 1 ? " device in " : " devices in ")
      << tools::EscapedForTerminal(inventory.file.string()) << "\n";
}

}  // namespace marvox::client
