#pragma once
#include <ostream>
#include <vector>

#include "inventory.h"

// marvoxctl inventory: the devices of an inventory as marvoxctl reads them,
// for people (a row per device) and for other programs (--json: one object,
// the keys of the file), so that a tool beside marvoxctl, such as the
// Ansible collection's inventory plugin, needs no parser of its own.
namespace marvox::client {

void PrintInventory(const Inventory& inventory, const std::vector<InventoryDevice>& devices, bool json,
                    std::ostream& out);

}  // namespace marvox::client
