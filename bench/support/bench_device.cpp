#include "bench_device.h"

#include <stdexcept>

#include "marvox/text/utf16.h"
#if MARVOX_SIMULATED_DEVICE
#include "marvox/sim/device.h"
#endif

namespace marvox::bench {
namespace fs = std::filesystem;

namespace {

// The simulated device beside the running program, on the disk the build
// lies on, rather than in a temporary folder that may live in memory. On
// Windows a folder of the system drive (under Wine, of the prefix, which lies
// in the build folder), where the module's "\Windows\..." files are too,
// with the current folder there: so that a device path from the root means
// that drive, and a rewrite's temporary file and its target share a volume.
fs::path FreshFolder() {
#if MARVOX_SIMULATED_DEVICE
  const auto folder = host::DefaultModulePath().parent_path() / "bench-device";
#else
  const auto folder = fs::temp_directory_path() / "marvox-bench-device";
  fs::current_path(folder.root_path());
#endif
  fs::remove_all(folder);
  fs::create_directories(folder);
  return fs::absolute(folder);
}

}  // namespace

BenchDevice::BenchDevice() : folder_(FreshFolder()) {
#if MARVOX_SIMULATED_DEVICE
  sim::CreateDevice(folder_, sim::DeviceSettings{});
  sim::UseDevice(folder_);
  fs::create_directories(HostPath(u""));
#endif
}

BenchDevice::~BenchDevice() {
  std::error_code ignored;
  fs::remove_all(folder_, ignored);
}

std::u16string BenchDevice::DevicePath(std::u16string_view name) const {
#if MARVOX_SIMULATED_DEVICE
  return u"\\Bench\\" + std::u16string(name);
#else
  return (folder_ / fs::path(std::u16string(name))).u16string();
#endif
}

fs::path BenchDevice::HostPath(std::u16string_view name) const {
#if MARVOX_SIMULATED_DEVICE
  const auto host = sim::HostPath(DevicePath(name));
  if (!host) throw std::runtime_error("not a device path");
  return *host;
#else
  return fs::path(DevicePath(name));
#endif
}

ModuleCaller::ModuleCaller()
    : module_(host::RemoteModule::Load(platform::DefaultPlatform(), host::DefaultModulePath())) {
  if (!module_) throw std::runtime_error("cannot load " + host::DefaultModulePath().string());
}

Bytes ModuleCaller::Call(std::string_view name, std::span<const std::uint8_t> request) const {
  const auto* call = FindRemoteCall(name);
  if (!call || !module_->Has(*call)) throw std::runtime_error(std::string(name) + " is not exported");
  auto outcome = module_->Invoke(*call, request);
  if (!outcome.breaches.empty()) throw std::runtime_error(std::string(name) + ": " + outcome.breaches.front());
  return std::move(outcome.reply);
}

Bytes Fields(std::initializer_list<std::u16string_view> fields) {
  std::u16string joined;
  const char16_t* separator = u"";
  for (const auto field : fields) {
    joined += separator;
    joined += field;
    separator = u"\t";
  }
  Bytes bytes;
  text::AppendUtf16Le(bytes, joined);
  return bytes;
}

}  // namespace marvox::bench
