#include "serve_command.h"

#include <cstdlib>
#include <fstream>
#include <functional>
#include <mutex>
#include <iostream>

#include "call_service.h"
#include "capped_log_file.h"
#include "key_file.h"
#include "marvox/host/service_token.h"
#include "marvox/host_platform/owner_only_files.h"
#include "marvox/host_platform/session_end.h"
#include "served_credentials.h"
#include "session_end_stop.h"

namespace marvox::service {
namespace {

// Whoever waits for the file never reads half a port number.
bool WritePortFile(const std::filesystem::path& file, std::uint16_t port) {
  const auto staged = std::filesystem::path(file).concat(".new");
  std::error_code error;
  std::filesystem::remove(staged, error);  // a crashed service's, with whatever mode it had
  if (platform::CreateOwnerOnlyFile(staged)) return false;
  {
    std::ofstream out(staged, std::ios::trunc);
    out << port << "\n";
    if (!out.flush()) return false;
  }
  std::filesystem::rename(staged, file, error);
  return !error;
}

// How RequestServiceStop reaches the service that runs, while it runs.
std::mutex runningStopLock;
std::function<void()> runningStop;

struct RunningStop {
  explicit RunningStop(std::function<void()> stop) {
    std::lock_guard guard(runningStopLock);
    runningStop = std::move(stop);
  }
  ~RunningStop() {
    std::lock_guard guard(runningStopLock);
    runningStop = nullptr;
  }
};

}  // namespace

int RunServe(const ServeOptions& options) {
  std::unique_ptr<CappedLogFile> logFile;
  if (!options.logFile.empty() && !(logFile = CappedLogFile::Open(options.logFile, options.logFileBytes))) {
    std::cerr << "marvox-device: cannot write the log file " << options.logFile.string() << "\n";
    return 1;
  }
  std::ostream logFileStream(logFile.get());
  ServiceLog log(logFile ? logFileStream : std::cerr, options.log);
  if (!options.deviceProblem.empty()) {
    log.Line("cannot start: " + options.deviceProblem);
    return 1;
  }
  asio::error_code badAddress;
  const auto address = asio::ip::make_address(options.address, badAddress);
  if (badAddress) {
    std::cerr << "marvox-device: " << options.address << " is not an IP address\n";
    return 2;
  }
  if (options.plain && !address.is_loopback()) {
    std::cerr << "marvox-device: --plain serves loopback addresses only, where no other machine can read the token; "
              << options.address << " is not one\n";
    return 2;
  }
  CredentialFiles files{options.tokenFile.empty() ? host::DefaultServiceTokenFile() : options.tokenFile, {},
                        options.plain};
  files.keyFile = options.keyFile.empty() ? pairing::KeyFileBeside(files.tokenFile) : options.keyFile;
  auto credentials = ReadCredentials(files, true);
  if (!credentials.made) {
    log.Line("cannot start: " + credentials.problem);
    return 1;
  }
  const auto link = options.plain ? std::string("plain text, protocol 1")
                                  : "TLS 1.2, protocol 2, certificate sha256 " + credentials.made->fingerprint;
  const auto module = host::RemoteModule::Load(platform::DefaultPlatform(), options.modulePath);
  if (!module) {
    log.Line("cannot start: cannot load the module " + options.modulePath.string());
    return 1;
  }

  asio::io_context io;
  // Caught from here on and handled once the loop runs: whoever has read the
  // port may stop the service at once.
  asio::signal_set signals(io);
  for (const int signal : platform::StopSignals()) signals.add(signal);
  std::vector<std::filesystem::path> watched = {files.tokenFile};
  if (!options.plain) watched.push_back(files.keyFile);
  CredentialsWatch watch(
      watched, std::move(*credentials.made), [files] { return ReadCredentials(files, false); }, log);
  CallService service(io, *module, std::move(watch), options.limits, log);
  if (const auto problem = service.Listen({address, options.port})) {
    log.Line("cannot start: " + *problem);
    return 1;
  }
  const auto endpoint = service.LocalEndpoint();
  log.Line("listening on " + endpoint.address().to_string() + " port " + std::to_string(endpoint.port()) + " (" +
           link + "); token file " + files.tokenFile.string() +
           (options.plain ? "" : "; key file " + files.keyFile.string()) + "; module " + options.modulePath.string());
  if (!options.portFile.empty() && !WritePortFile(options.portFile, endpoint.port()))
    log.Line("warning: cannot write the port file " + options.portFile.string());

  bool stopRequested = false;
  // The one stop of the service, on the network thread.
  const auto stop = [&] {
    if (std::exchange(stopRequested, true)) {
      log.Line("stopped at once");
      std::_Exit(1);
    }
    log.Line("stopping: running calls are answered first (a second signal stops at once)");
    service.Shutdown([&] { signals.cancel(); });
  };
  std::function<void(const asio::error_code&, int)> onSignal = [&](const asio::error_code& error, int) {
    if (error) return;
    // Waiting for a second signal, unless the stop has already cancelled the wait.
    signals.async_wait(onSignal);
    stop();
  };
  signals.async_wait(onSignal);
  const RunningStop running([&] { asio::post(io, stop); });
  const auto sessionEnd = StopAtSessionEnd(io, endpoint.port(), stop, log);

  // A handler that fails costs its connection at most, never the service.
  for (;;) {
    try {
      io.run();
      break;
    } catch (const std::exception& error) {
      log.Line(std::string("a connection failed inside the service: ") + error.what());
    }
  }
  log.Line("stopped");
  if (sessionEnd) sessionEnd->Stopped();
  return 0;
}

void RequestServiceStop() {
  std::lock_guard guard(runningStopLock);
  if (runningStop) runningStop();
}

}  // namespace marvox::service
