#include "export_table.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <vector>

namespace marvox::testing {
namespace {

using Image = std::vector<unsigned char>;

Image ReadImage(const std::filesystem::path& path) {
  std::ifstream file(path, std::ios::binary);
  Image image((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
  if (image.empty()) throw std::runtime_error("cannot read " + path.string());
  return image;
}

template <typename T>
T At(const Image& image, std::size_t offset) {
  if (offset + sizeof(T) > image.size()) throw std::runtime_error("truncated image");
  T value;
  std::memcpy(&value, image.data() + offset, sizeof value);
  return value;
}

std::string StringAt(const Image& image, std::size_t offset) {
  if (offset >= image.size()) throw std::runtime_error("string outside the image");
  const auto* start = reinterpret_cast<const char*>(image.data() + offset);
  return std::string(start, strnlen(start, image.size() - offset));
}

bool IsElf(const Image& image) { return image.size() > 4 && std::memcmp(image.data(), "\x7F" "ELF", 4) == 0; }

// ELF64: the defined global or weak symbols of .dynsym.
std::set<std::string> ElfExports(const Image& image) {
  const auto sectionTable = At<std::uint64_t>(image, 0x28);
  const auto sectionSize = At<std::uint16_t>(image, 0x3A);
  const auto sectionCount = At<std::uint16_t>(image, 0x3C);
  std::set<std::string> names;
  for (std::size_t i = 0; i < sectionCount; ++i) {
    const std::size_t section = sectionTable + i * sectionSize;
    constexpr std::uint32_t kDynamicSymbols = 11;
    if (At<std::uint32_t>(image, section + 4) != kDynamicSymbols) continue;
    const auto symbols = At<std::uint64_t>(image, section + 0x18);
    const auto size = At<std::uint64_t>(image, section + 0x20);
    const auto link = At<std::uint32_t>(image, section + 0x28);
    const auto entrySize = At<std::uint64_t>(image, section + 0x38);
    const auto strings = At<std::uint64_t>(image, sectionTable + link * sectionSize + 0x18);
    for (std::size_t symbol = symbols + entrySize; symbol < symbols + size; symbol += entrySize) {
      const auto binding = At<std::uint8_t>(image, symbol + 4) >> 4;
      const auto definedIn = At<std::uint16_t>(image, symbol + 6);
      constexpr int kGlobal = 1, kWeak = 2;
      if (definedIn != 0 && (binding == kGlobal || binding == kWeak))
        names.insert(StringAt(image, strings + At<std::uint32_t>(image, symbol)));
    }
  }
  return names;
}

struct PeLayout {
  std::size_t sections;
  std::size_t sectionCount;
  std::size_t directories;
};

PeLayout PeHeaders(const Image& image) {
  const auto pe = At<std::uint32_t>(image, 0x3C);
  if (At<std::uint32_t>(image, pe) != 0x00004550) throw std::runtime_error("not a PE image");
  const std::size_t coff = pe + 4;
  const std::size_t optional = coff + 20;
  // The data directories follow the optional header's fields, which are
  // wider in a 64-bit image (PE32+) than in a 32-bit one (PE32).
  const auto magic = At<std::uint16_t>(image, optional);
  if (magic != 0x20B && magic != 0x10B) throw std::runtime_error("neither a PE32 nor a PE32+ image");
  return {optional + At<std::uint16_t>(image, coff + 16), At<std::uint16_t>(image, coff + 2),
          optional + (magic == 0x20B ? 112u : 96u)};
}

std::size_t FileOffset(const Image& image, const PeLayout& layout, std::uint32_t rva) {
  for (std::size_t i = 0; i < layout.sectionCount; ++i) {
    const std::size_t section = layout.sections + i * 40;
    const auto start = At<std::uint32_t>(image, section + 12);
    const auto size = std::max(At<std::uint32_t>(image, section + 8), At<std::uint32_t>(image, section + 16));
    if (rva >= start && rva < start + size) return rva - start + At<std::uint32_t>(image, section + 20);
  }
  throw std::runtime_error("address outside every section");
}

std::set<std::string> PeExports(const Image& image) {
  const auto layout = PeHeaders(image);
  const auto directory = At<std::uint32_t>(image, layout.directories);
  std::set<std::string> names;
  if (directory == 0) return names;
  const auto exports = FileOffset(image, layout, directory);
  const auto count = At<std::uint32_t>(image, exports + 24);
  const auto nameTable = FileOffset(image, layout, At<std::uint32_t>(image, exports + 32));
  for (std::size_t i = 0; i < count; ++i)
    names.insert(StringAt(image, FileOffset(image, layout, At<std::uint32_t>(image, nameTable + 4 * i))));
  return names;
}

std::set<std::string> PeImports(const Image& image) {
  const auto layout = PeHeaders(image);
  const auto directory = At<std::uint32_t>(image, layout.directories + 8);
  std::set<std::string> names;
  if (directory == 0) return names;
  for (auto descriptor = FileOffset(image, layout, directory); At<std::uint32_t>(image, descriptor + 12) != 0;
       descriptor += 20) {
    auto name = StringAt(image, FileOffset(image, layout, At<std::uint32_t>(image, descriptor + 12)));
    std::transform(name.begin(), name.end(), name.begin(), [](unsigned char c) { return std::toupper(c); });
    names.insert(name);
  }
  return names;
}

}  // namespace

std::set<std::string> ExportedNames(const std::filesystem::path& library) {
  const auto image = ReadImage(library);
  return IsElf(image) ? ElfExports(image) : PeExports(image);
}

std::set<std::string> ImportedLibraries(const std::filesystem::path& library) {
  const auto image = ReadImage(library);
  return IsElf(image) ? std::set<std::string>{} : PeImports(image);
}

}  // namespace marvox::testing
