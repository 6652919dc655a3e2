#pragma once
#include <cstddef>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "descriptor.h"
#include "device_view.h"
#include "marvox/platform/files.h"

// Device paths are resolved one name at a time through open folders, from
// the folder of the volume that holds them, and no symbolic link is ever
// followed: a link in the device, wherever it leads, names nothing that the
// device can use.
namespace marvox::sim {

// A device path taken to its volume: the volume's folder (open once
// entered), and the names of the path below it.
struct VolumePath {
  Descriptor root;
  std::size_t volume = 0;  // 0 for the device's root, else one more than its index in the layout
  std::string host;        // the volume's host folder, not taken apart as a path: every open needs it
  std::vector<std::string> names;
};

// The volume of a device path, its folder not opened; BadPath for a path
// that is none (see SplitDevicePath).
platform::FileError LocateVolume(const DeviceLayout& layout, std::u16string_view devicePath, VolumePath& path);
// The volume's folder of a located path, opened; BadPath when it cannot be.
platform::FileError EnterVolume(VolumePath& path);
// Both: BadPath for a path that is none or a volume whose folder cannot be
// opened.
platform::FileError EnterVolume(const DeviceLayout& layout, std::u16string_view devicePath, VolumePath& path);

// A device path resolved to the folder that holds its last name.
struct DeviceEntry {
  Descriptor folder;      // open; for a path of no names below its volume, the volume's folder itself
  std::string name;       // as found in folder (see MatchName); empty for the volume's folder
  std::size_t volume = 0;
  std::filesystem::path host;  // the entry's path on the host
};

enum class MissingFolders { Refused, Made };

// Walks through the path's folders to the one that holds its last name.
// BadPath when one of them is missing (unless made), a link or no folder.
platform::FileError FindEntry(VolumePath path, DeviceEntry& entry, MissingFolders missing = MissingFolders::Refused);
// The same for a device path of the current device.
platform::FileError FindEntry(std::u16string_view devicePath, DeviceEntry& entry,
                              MissingFolders missing = MissingFolders::Refused);

// Makes the folders of names below the host folder root, as far as missing.
platform::FileError MakeFolders(const std::filesystem::path& root, const std::vector<std::string>& names);

// The names of folder's entries, in the order of its listing.
std::vector<std::string> FolderNames(int folder);

// The entry of folder named name, else the first whose name equals it
// without regard to letter case; name itself when none does.
std::string MatchName(int folder, const std::string& name);

// The kind of entry that folder holds under name; nothing when it has none.
std::optional<mode_t> EntryType(int folder, const std::string& name);

// Makes a change of folder's entries durable.
void SyncFolder(int folder);

// What an error of the system means for a file operation.
platform::FileError FileErrorOf(int error);

}  // namespace marvox::sim
