#include "device_paths.h"

#include <algorithm>
#include <cctype>

#include "marvox/sim/device.h"
#include "marvox/text/utf16.h"

namespace marvox::sim {
namespace fs = std::filesystem;

std::optional<std::vector<std::string>> SplitDevicePath(std::u16string_view devicePath) {
  std::vector<std::string> components;
  std::size_t start = 0;
  while (start <= devicePath.size()) {
    const auto end = std::min(devicePath.find_first_of(u"\\/", start), devicePath.size());
    const auto component = devicePath.substr(start, end - start);
    if (component == u"." || component == u"..") return std::nullopt;
    if (component.find(u'\0') != std::u16string_view::npos) return std::nullopt;
    if (!component.empty()) {
      auto name = text::ToUtf8(component);
      if (!name) return std::nullopt;
      components.push_back(std::move(*name));
    }
    start = end + 1;
  }
  return components;
}

std::string RunTimeFileName(std::u16string_view name) {
  static constexpr char kHex[] = "0123456789abcdef";
  std::string file;
  for (const unsigned char byte : text::ToUtf8(name).value_or("?")) {
    if (std::isalnum(byte)) {
      file += static_cast<char>(byte);
    } else {
      file += '%';
      file += kHex[byte >> 4];
      file += kHex[byte & 0xF];
    }
  }
  return file;
}

std::string DeviceFolderFile(const std::string& folder, std::string_view name) {
  std::string file;
  file.reserve(folder.size() + 1 + name.size());
  return file.append(folder).append(1, '/').append(name);
}

std::optional<fs::path> DeviceFolderIfAvailable() {
  try {
    return CurrentDeviceFolder();
  } catch (const std::exception&) {
    return std::nullopt;
  }
}

}  // namespace marvox::sim
