#pragma once
#include <string>

// The one way the simulated device and the programs make folders: in an
// open folder, by name, owner-only whatever the umask.
namespace marvox::sim {

// Makes the folder name in the open folder parent with mode 0700; 0 when
// made, else the system's error (EEXIST when something is there already,
// which is left as it is).
int MakeOwnerOnlyFolderAt(int parent, const std::string& name);

}  // namespace marvox::sim
