// The device service: loads the module and answers remote calls.
#include <CLI/CLI.hpp>

#include "invoke_command.h"
#include "marvox/host/remote_module.h"
#if MARVOX_SIMULATED_DEVICE
#include "marvox/sim/device.h"
#endif

int main(int argc, char** argv) {
  CLI::App app{"marvox-device: the device side of marvox-remote"};
  app.require_subcommand(1);
  std::filesystem::path modulePath = marvox::host::DefaultModulePath();
  app.add_option("--module", modulePath, "the module to load")->capture_default_str();
#if MARVOX_SIMULATED_DEVICE
  std::filesystem::path device;
  app.add_option("--device", device, "the simulated device's folder (default: $MARVOX_DEVICE, else the user's)");
#endif

  marvox::service::InvokeOptions invoke;
  auto* invokeCommand = app.add_subcommand("invoke", "run one remote call and print its reply");
  invokeCommand->add_option("call", invoke.callName, "the remote call, such as CeGetProcessor")->required();
  invokeCommand->add_option("--hex", invoke.hexRequest, "the request as hex bytes");
  invokeCommand->add_option("fields", invoke.fields, "the request as fields, sent TAB-separated in UTF-16LE");

  CLI11_PARSE(app, argc, argv);
#if MARVOX_SIMULATED_DEVICE
  if (!device.empty()) marvox::sim::UseDevice(device);
#endif
  invoke.modulePath = modulePath;
  return marvox::service::RunInvoke(invoke);
}
