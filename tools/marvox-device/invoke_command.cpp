#include "invoke_command.h"

#include <iostream>

#include "bytes.h"
#include "marvox/host/remote_module.h"

namespace marvox::service {

int RunInvoke(const InvokeOptions& options) {
  const auto* call = FindRemoteCall(options.callName);
  if (!call) {
    std::cerr << "marvox-device: " << options.callName << " is not one of the module's remote calls\n";
    return 2;
  }
  const auto request = options.hexRequest.empty() ? tools::EncodeFieldList(options.fields)
                                                  : tools::ParseHex(options.hexRequest);
  if (!request) {
    std::cerr << "marvox-device: "
              << (options.hexRequest.empty() ? "the request fields are not UTF-8 text"
                                             : "the request is not hex bytes: " + options.hexRequest)
              << "\n";
    return 2;
  }
  auto module = host::RemoteModule::Load(platform::DefaultPlatform(), options.modulePath);
  if (!module) {
    std::cerr << "marvox-device: cannot load the module " << options.modulePath.string() << "\n";
    return 2;
  }
  if (!module->Has(*call)) {
    std::cerr << "marvox-device: the module does not export " << call->name << "\n";
    return 2;
  }
  const auto outcome = module->Invoke(*call, *request);
  if (outcome.replyWithheld) {
    std::cout << call->name << ": request " << request->size() << " bytes, reply withheld (it cannot be read)\n";
  } else {
    std::cout << call->name << ": request " << request->size() << " bytes, reply " << outcome.reply.size()
              << " bytes\n"
              << "  hex:   " << tools::FormatHex(outcome.reply) << "\n"
              << "  8-bit: " << tools::PrintableBytes(outcome.reply) << "\n"
              << "  utf16: " << tools::PrintableUtf16(outcome.reply) << "\n";
  }
  for (const auto& breach : outcome.breaches) std::cerr << "marvox-device: CONTRACT BREACH in " << call->name << ": " << breach << "\n";
  return outcome.breaches.empty() ? 0 : 3;
}

}  // namespace marvox::service
