#pragma once
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <optional>
#include <string>

#include "forwarding.h"
#include "call/call_body.h"
#include "call_body.h"
#include "module_calls.h"
#include "profile/profile_write.h"
#include "test_device.h"

namespace marvox::profile::testing {

// A section name of 251 characters, past what the profile calls look up or write.
inline const std::u16string kSection251(251, u's');

using marvox::testing::Bytes;
using marvox::testing::Fields;
using marvox::testing::Module;

// File bytes: UTF-16LE text, with the mark FF FE in front or without.
using marvox::testing::Utf16Text;
inline std::string Marked(std::u16string_view text) { return "\xFF\xFE" + Utf16Text(text); }

// The one file every rewrite goes through.
inline constexpr char16_t kTemporaryFile[] = u"\\Windows\\QoboTemporary.tmp";

// The replies of the profile calls.
inline Bytes IntReply(std::int32_t value) {
  const auto bits = static_cast<std::uint32_t>(value);
  return {static_cast<std::uint8_t>(bits), static_cast<std::uint8_t>(bits >> 8), static_cast<std::uint8_t>(bits >> 16),
          static_cast<std::uint8_t>(bits >> 24)};
}
inline Bytes StringReply(std::u16string_view value) {
  return marvox::testing::Concat(IntReply(static_cast<std::int32_t>(value.size())),
                                 marvox::testing::Utf16(std::u16string(value) + u'\0'));
}

enum class FileOp { Open, Read, Write, Seek, Flush, Close, Delete, Replace };

// The real file system, with every operation counted and, when asked, the
// n-th call of one operation failing: an error (a write also when it stores
// only half of its bytes), or for a close an error after the handle is gone.
class WatchedFiles : public marvox::testing::ForwardingFileSystem {
public:
  struct Fault {
    FileOp op;
    int nth;
    bool shortWrite = false;
  };

  using ForwardingFileSystem::ForwardingFileSystem;

  platform::FileError Open(std::u16string_view path, platform::FileOpenMode mode, platform::FileHandle& file) override {
    if (Fails(FileOp::Open)) return platform::FileError::AccessDenied;
    const auto error = ForwardingFileSystem::Open(path, mode, file);
    openHandles += error == platform::FileError::None;
    return error;
  }
  platform::FileError Read(platform::FileHandle file, std::span<std::uint8_t> into, std::size_t& read) override {
    if (Fails(FileOp::Read)) return platform::FileError::HardIo;
    return ForwardingFileSystem::Read(file, into, read);
  }
  platform::FileError Write(platform::FileHandle file, std::span<const std::uint8_t> bytes,
                            std::size_t& written) override {
    if (Fails(FileOp::Write)) {
      if (!fault->shortWrite) return platform::FileError::DiskFull;
      return ForwardingFileSystem::Write(file, bytes.first(bytes.size() / 2), written);
    }
    return ForwardingFileSystem::Write(file, bytes, written);
  }
  platform::FileError Seek(platform::FileHandle file, std::int64_t offset, platform::SeekOrigin origin,
                           std::uint64_t& position) override {
    if (Fails(FileOp::Seek)) return platform::FileError::BadSeek;
    return ForwardingFileSystem::Seek(file, offset, origin, position);
  }
  platform::FileError Flush(platform::FileHandle file) override {
    if (Fails(FileOp::Flush)) return platform::FileError::HardIo;
    return ForwardingFileSystem::Flush(file);
  }
  platform::FileError Close(platform::FileHandle file) override {
    const bool fails = Fails(FileOp::Close);
    --openHandles;
    const auto error = ForwardingFileSystem::Close(file);
    return fails ? platform::FileError::HardIo : error;
  }
  platform::FileError Delete(std::u16string_view path) override {
    if (Fails(FileOp::Delete)) return platform::FileError::AccessDenied;
    return ForwardingFileSystem::Delete(path);
  }
  platform::FileError Replace(std::u16string_view replacement, std::u16string_view target) override {
    if (Fails(FileOp::Replace)) return platform::FileError::AccessDenied;
    return ForwardingFileSystem::Replace(replacement, target);
  }

  std::optional<Fault> fault;
  bool fired = false;
  std::map<FileOp, int> calls;
  int openHandles = 0;

private:
  bool Fails(FileOp op) {
    const int nth = ++calls[op];
    if (!fault || fault->op != op || fault->nth != nth) return false;
    fired = true;
    return true;
  }
};

// A fresh device per test; on Windows the current folder is on the system
// drive, where the device path "\Windows\..." leads.
class ProfileTest : public marvox::testing::DeviceTest {
protected:
  void SetUp() override {
    DeviceTest::SetUp();
    if (!marvox::testing::OnSimulatedDevice()) std::filesystem::current_path(HostPath(ScratchPath(u"")).root_path());
  }
  void TearDown() override {
    std::error_code ignored;
    if (!otherVolume_.empty()) std::filesystem::remove_all(otherVolume_, ignored);
    DeviceTest::TearDown();
  }

  // A device folder on another volume than "\\Windows", as a storage card
  // is on a device: on the simulated device a host folder mounted at
  // "\\Card"; under Wine a folder of /dev/shm (a memory file system),
  // reached as Z:\\dev\\shm. Empty when the machine has none.
  std::u16string OtherVolumeFolder() {
    if (marvox::testing::OnSimulatedDevice()) {
      otherVolume_ = HostPath(u"\\").parent_path().string() + "-card";
      MountVolume(u"\\Card", otherVolume_);
      return u"\\Card\\";
    }
    const std::filesystem::path shm = "Z:\\dev\\shm";
    if (!std::filesystem::is_directory(shm)) return {};
    otherVolume_ = shm / ("marvox-card-" + std::to_string(std::chrono::steady_clock::now().time_since_epoch().count()));
    std::filesystem::create_directories(otherVolume_);
    return otherVolume_.u16string() + u"\\";
  }

  // Nothing when there is no such file.
  std::optional<std::string> FileBytes(std::u16string_view devicePath) const {
    std::ifstream file(HostPath(devicePath), std::ios::binary);
    if (!file) return std::nullopt;
    return std::string(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
  }

  // Seen while no rewrite runs: on Windows the temporary file is the whole
  // machine's, and other test programs may be rewriting at the same time.
  bool TemporaryFileLeft() const {
    auto& locks = platform().locks;
    const auto lock = locks.Acquire(kRewriteLockName, kRewriteLockWait);
    EXPECT_TRUE(lock) << "the rewrite lock is held";
    const bool left = std::filesystem::exists(HostPath(kTemporaryFile));
    if (lock) locks.Release(*lock);
    return left;
  }

  Bytes Lookup(std::u16string_view section, std::u16string_view key, std::u16string_view fallback,
               std::u16string_view file) const {
    return Module().Call("CeMyGetPrivateProfileString", Fields({section, key, fallback, file}));
  }
  Bytes LookupInt(std::u16string_view section, std::u16string_view key, std::u16string_view fallback,
                  std::u16string_view file) const {
    return Module().Call("CeMyGetPrivateProfileInt", Fields({section, key, fallback, file}));
  }
  Bytes Write(std::u16string_view section, std::u16string_view key, std::u16string_view value,
              std::u16string_view file) const {
    return Module().Call("CeMyWritePrivateProfileString", Fields({section, key, value, file}));
  }

private:
  std::filesystem::path otherVolume_;
};

}  // namespace marvox::profile::testing
