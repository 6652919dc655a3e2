#pragma once
#include <cstdint>
#include <span>
#include <string>

namespace marvox::platform {

// The platform's operating-system version record, 276 bytes as the platform
// defines it.
struct OsVersionRecord {
  std::uint32_t size;
  std::uint32_t majorVersion;
  std::uint32_t minorVersion;
  std::uint32_t buildNumber;
  std::uint32_t platformId;
  char16_t servicePack[128];
};
static_assert(sizeof(OsVersionRecord) == 276);

inline constexpr std::uint32_t kPlatformIdWindowsCe = 3;
inline constexpr std::uint32_t kSystemParameterPlatformType = 257;

class SystemInfo {
public:
  virtual ~SystemInfo() = default;
  // Fills the record whose size field the caller has set; false on failure.
  virtual bool QueryVersion(OsVersionRecord& record) = 0;
  // Reads a text-valued system parameter into buffer (units long, terminated);
  // false when the system cannot give it.
  virtual bool QuerySystemParameterText(std::uint32_t parameter, char16_t* buffer, std::uint32_t units) = 0;
  // 8-bit text in the device's default code page, one unit per byte (a byte
  // that a multi-byte code page would pair with the next stands alone).
  virtual std::u16string DecodeCodePageText(std::span<const std::uint8_t> bytes) = 0;
};

}  // namespace marvox::platform
