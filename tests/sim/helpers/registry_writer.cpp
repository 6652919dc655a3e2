// A device process that sets registry values through the module, for the
// tests that run several at once:
//   registry_writer WRITER COUNT   (COUNT 0: until it is killed)
// Writer w sets HKEY_LOCAL_MACHINE\Software\Concurrent\Shared "w<w>-<n>" and
// ...\Writer<w> "n<n>", both to "value <w> <n>", for n = 0, 1, ...
#include <iostream>
#include <string>

#include "bytes.h"
#include "marvox/host/remote_module.h"

int main(int argc, char** argv) {
  if (argc != 3) {
    std::cerr << "usage: registry_writer WRITER COUNT\n";
    return 2;
  }
  const std::string writer = argv[1];
  const long count = std::stol(argv[2]);
  auto& platform = marvox::platform::DefaultPlatform();
  const auto module = marvox::host::RemoteModule::Load(platform, marvox::host::DefaultModulePath());
  const auto* call = marvox::FindRemoteCall("CeSetRegValue");
  if (!module || !call) return 2;
  for (long n = 0; count == 0 || n < count; ++n) {
    const std::string data = "value " + writer + " " + std::to_string(n);
    for (const auto& [subKey, name] : {std::pair<std::string, std::string>{"Shared", "w" + writer + "-" + std::to_string(n)},
                                       std::pair<std::string, std::string>{"Writer" + writer, "n" + std::to_string(n)}}) {
      const auto request =
          marvox::tools::EncodeFieldList({"HKEY_LOCAL_MACHINE", "Software\\Concurrent", subKey, name, data});
      const auto outcome = module->Invoke(*call, *request);
      if (outcome.reply != std::vector<std::uint8_t>{6, '0'} || !outcome.breaches.empty()) {
        std::cerr << "registry_writer " << writer << ": value " << name << " was not stored\n";
        return 1;
      }
    }
  }
  return 0;
}
