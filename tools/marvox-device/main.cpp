// The device service: loads the module and answers remote calls, once from
// the command line or for desktop clients over the network.
#include <CLI/CLI.hpp>
#include <algorithm>
#include <iostream>

#include "autostart_command.h"
#include "command_line.h"
#include "invoke_command.h"
#include "key_file.h"
#include "marvox/host/remote_module.h"
#include "marvox/host/service_token.h"
#include "marvox/host_platform/device_choice.h"
#include "marvox/host_platform/host_modules.h"
#include "marvox/version.h"
#include "pairing_commands.h"
#include "serve_command.h"

int main(int argc, char** argv) {
  CLI::App app{"marvox-device: the device side of marvox-remote"};
  app.require_subcommand(1);
  app.set_version_flag("--version", "marvox-device " + std::string(marvox::kVersion));
  std::filesystem::path modulePath = marvox::host::DefaultModulePath();
  app.add_option("--module", modulePath, "the module to load")->capture_default_str();
  std::filesystem::path device;
  if (marvox::platform::DeviceIsAFolder()) {
    app.add_option("--device", device, "the simulated device's folder (default: $MARVOX_DEVICE, else the user's)");
  }

  marvox::service::InvokeOptions invoke;
  auto* invokeCommand = app.add_subcommand("invoke", "run one remote call and print its reply");
  invokeCommand->add_option("call", invoke.callName, "the remote call, such as CeGetProcessor")->required();
  auto* hex = invokeCommand->add_option("--hex", invoke.hexRequest, "the request as hex bytes, such as \"5C 00\"");
  invokeCommand->add_option("fields", invoke.fields, "the request as fields, sent TAB-separated in UTF-16LE")
      ->excludes(hex);

  marvox::service::ServeOptions serve;
  double idleSeconds = std::chrono::duration<double>(serve.limits.idleTimeout).count();
  auto* serveCommand = app.add_subcommand("serve", "answer remote calls for desktop clients over TLS (TCP)");
  serveCommand->add_option("--listen", serve.address, "the address to listen on")->capture_default_str();
  serveCommand->add_option("--port", serve.port, "the TCP port; 0 picks a free one")->capture_default_str();
  serveCommand->add_option("--token-file", serve.tokenFile,
                           "the token file, created when missing (default: service.token in the device's folder; "
                           "on Windows in %LOCALAPPDATA%\\marvox-remote)");
  serveCommand->add_option("--key-file", serve.keyFile,
                           "the service's TLS key and certificate, created when missing (default: the token file's "
                           "path and .key)");
  serveCommand->add_flag("--plain", serve.plain,
                         "speak protocol 1 in plain text, without TLS: loopback addresses only");
  serveCommand->add_option("--port-file", serve.portFile, "a file to write the port into once listening");
  // From a millisecond, the timer's unit, to a day, well inside what its clock can hold.
  serveCommand->add_option("--idle-timeout", idleSeconds, "seconds a client may stay silent")
      ->capture_default_str()
      ->check(CLI::Range(0.001, 86400.0));
  // Room for a hello with the longest token at least.
  serveCommand->add_option("--max-frame", serve.limits.maxFrame, "the largest frame taken, in bytes")
      ->capture_default_str()
      ->check(CLI::Range(512u, 1u << 30));
  serveCommand->add_option("--max-connections", serve.limits.maxConnections, "connections served at once")
      ->capture_default_str()
      ->check(CLI::PositiveNumber);
  double helloSeconds = std::chrono::duration<double>(serve.limits.helloTimeout).count();
  serveCommand->add_option("--hello-timeout", helloSeconds, "seconds a new connection has for its TLS handshake and its hello")
      ->capture_default_str()
      ->check(CLI::Range(0.001, 86400.0));
  serveCommand
      ->add_option("--max-unauthenticated", serve.limits.maxUnauthenticated,
                   "of those, connections that have not shown the token")
      ->capture_default_str()
      ->check(CLI::PositiveNumber);
  serveCommand->add_flag("--trace", serve.log.traceBytes, "log the request and reply bytes of every call");
  serveCommand
      ->add_option("--log", serve.log.level,
                   "calls: a line for every call; errors: all but the lines of calls that ran and answered")
      ->transform(CLI::CheckedTransformer(
          std::map<std::string, marvox::service::LogLevel>{{"calls", marvox::service::LogLevel::Calls},
                                                           {"errors", marvox::service::LogLevel::Errors}}))
      ->default_str("calls");
  serveCommand->add_option("--log-file", serve.logFile,
                           "log into FILE instead of standard error, the oldest lines dropped: FILE, FILE.1 ... FILE.3");
  serveCommand->add_option("--log-file-bytes", serve.logFileBytes, "the size each log file is capped at")
      ->capture_default_str()
      ->check(CLI::Range(std::uint64_t{4096}, std::uint64_t{1} << 30));

  // The pairing files, for the commands that show or renew them.
  std::filesystem::path tokenFile, keyFile;
  const auto addPairingFiles = [&](CLI::App* command) {
    command->add_option("--token-file", tokenFile, "the token file (default: the service's)");
    command->add_option("--key-file", keyFile, "the key file (default: the token file's path and .key)");
  };
  auto* fingerprintCommand = app.add_subcommand(
      "fingerprint", "print the line of the token file that pins the service's certificate");
  addPairingFiles(fingerprintCommand);
  auto* tokenCommand = app.add_subcommand("token", "the token that clients show")->require_subcommand(1);
  auto* renewCommand = tokenCommand->add_subcommand(
      "renew", "replace the token (a running service takes it from its next connection on)");
  addPairingFiles(renewCommand);
  bool newCertificate = false;
  renewCommand->add_flag("--new-certificate", newCertificate, "also a new key and certificate");

  auto* autostartCommand =
      app.add_subcommand("autostart", "start the service when this user logs on, in this user's session (Windows)")
          ->require_subcommand(1);
  auto* installCommand =
      autostartCommand->add_subcommand("install", "register \"serve\" with the serve options that follow")->prefix_command();
  autostartCommand->add_subcommand("uninstall", "remove the registration");

  if (const auto status = marvox::tools::ParseCommandLine(app, argc, argv)) return *status;
  // Chosen once, before the service starts a thread: the programs that calls
  // start are on this device too.
  // The service says it in its log, which may be all there is to read at logon.
  serve.deviceProblem = marvox::platform::SettleDevice(device);
  if (!serve.deviceProblem.empty() && !*serveCommand) {
    std::cerr << "marvox-device: " << serve.deviceProblem << "\n";
    return 1;
  }
  if (*autostartCommand) {
    if (!*installCommand) return marvox::service::RunAutostartUninstall(std::cout, std::cerr);
    marvox::service::AutostartInstall install{installCommand->remaining()};
    if (app.get_option("--module")->count() > 0) install.modulePath = std::filesystem::absolute(modulePath);
    // The serve options are checked now, as serve would check them at logon.
    std::vector<std::string> serveWords = {"serve"};
    serveWords.insert(serveWords.end(), install.serveArguments.begin(), install.serveArguments.end());
    std::reverse(serveWords.begin(), serveWords.end());
    app.clear();
    try {
      app.parse(serveWords);
    } catch (const CLI::ParseError& error) {
      return app.exit(error) == 0 ? 0 : 2;
    }
    install.tokenFile = std::filesystem::absolute(serve.tokenFile.empty() ? marvox::host::DefaultServiceTokenFile()
                                                                           : serve.tokenFile);
    install.logFileGiven = !serve.logFile.empty();
    return marvox::service::RunAutostartInstall(install, std::cout, std::cerr);
  }
  if (*fingerprintCommand || *renewCommand) {
    if (tokenFile.empty()) tokenFile = marvox::host::DefaultServiceTokenFile();
    if (keyFile.empty()) keyFile = marvox::pairing::KeyFileBeside(tokenFile);
    return *fingerprintCommand ? marvox::service::RunFingerprint(keyFile, std::cout, std::cerr)
                               : marvox::service::RunTokenRenew(tokenFile, keyFile, newCertificate, std::cout, std::cerr);
  }
  // Paths of this machine are taken before the current folder moves to the device's root.
  modulePath = std::filesystem::absolute(modulePath);
  if (!serve.tokenFile.empty()) serve.tokenFile = std::filesystem::absolute(serve.tokenFile);
  if (!serve.keyFile.empty()) serve.keyFile = std::filesystem::absolute(serve.keyFile);
  if (!serve.portFile.empty()) serve.portFile = std::filesystem::absolute(serve.portFile);
  if (!serve.logFile.empty()) serve.logFile = std::filesystem::absolute(serve.logFile);
  marvox::platform::EnterDeviceRoot();
  if (*serveCommand) {
    serve.modulePath = modulePath;
    serve.limits.idleTimeout = std::chrono::milliseconds(static_cast<std::int64_t>(idleSeconds * 1000));
    serve.limits.helloTimeout = std::chrono::milliseconds(static_cast<std::int64_t>(helloSeconds * 1000));
    return marvox::service::RunServe(serve);
  }
  invoke.modulePath = modulePath;
  return marvox::service::RunInvoke(invoke);
}
