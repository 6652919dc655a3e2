// marvoxctl dashboard: its routes over the HTTP server, the device board
// and the command runner.
#include <algorithm>
#include <mutex>

#include "commands.h"
#include "dashboard/command_runner.h"
#include "dashboard/dashboard.h"
#include "dashboard/dashboard_page.h"
#include "dashboard/device_board.h"
#include "dashboard/http/http_server.h"
#include "dashboard/listen_address.h"
#include "dashboard/request_guard.h"
#include "marvox/host_platform/session_end.h"
#include "marvox/text/utf16.h"
#include "terminal_text.h"

namespace marvox::client {
namespace {

// How long a refresh waits for the devices it asks before the page gets
// what is known (the rest shows as being asked).
constexpr auto kRefreshWait = kLateAsk;

// What the page may read, and what it may change only with --allow-actions.
constexpr Command kReads[] = {Command::TaskCheck, Command::ProfileGet, Command::ProfileGetNumber, Command::RegistryGet};
constexpr Command kActions[] = {Command::RuntimeStart, Command::RuntimeStop, Command::RuntimeReload, Command::TaskStart,
                                Command::TaskEnd,      Command::ProfileSet,  Command::RegistrySet};

bool Among(Command command, std::span<const Command> commands) {
  return std::find(commands.begin(), commands.end(), command) != commands.end();
}

RequestSeen Seen(const HttpRequest& request) {
  auto key = request.Header("X-Dashboard-Key");
  if (key.empty()) key = request.QueryValue("key");
  return {request.method, request.Header("Host"), request.Header("Origin"), request.Header("Content-Type"), key};
}

HttpReply Json(int status, const nlohmann::json& json) { return {status, "application/json", JsonText(json)}; }

// The key is in the page's address: no page of another site is sent it as
// a referrer, none may frame the page, and the page loads nothing else.
std::vector<std::pair<std::string, std::string>> SecurityHeaders() {
  return {
      {"Cache-Control", "no-store"},
      {"Referrer-Policy", "no-referrer"},
      {"X-Content-Type-Options", "nosniff"},
      {"X-Frame-Options", "DENY"},
      {"Content-Security-Policy",
       "default-src 'none'; script-src 'self'; style-src 'self'; connect-src 'self'; img-src 'self'; "
       "base-uri 'none'; form-action 'none'; frame-ancestors 'none'"},
  };
}

class Dashboard {
public:
  Dashboard(const DashboardOptions& options, const std::vector<InventoryDevice>& devices, const DashboardRun& run,
            const RequestGuard& guard, std::ostream& err)
      : options_(options),
        run_(run),
        guard_(guard),
        err_(err),
        board_(devices, std::chrono::milliseconds(static_cast<std::int64_t>(options.keepSeconds * 1000)), run.parallel,
               run.timeout),
        commands_(run.audit, run.timeout) {}

  HttpHandlers Handlers() {
    return {
        [this](const HttpRequest& request) -> std::optional<HttpReply> {
          const auto refusal = guard_.Check(Seen(request));
          if (!refusal) return std::nullopt;
          return HttpReply{refusal->status, "text/plain; charset=utf-8", refusal->reason + "\n"};
        },
        [this](HttpRequest request, HttpRespond respond) { Serve(request, respond); },
    };
  }

private:
  void Serve(const HttpRequest& request, const HttpRespond& respond) {
    const auto get = [&](const char* path) { return request.method == "GET" && request.path == path; };
    if (get("/")) {
      std::string page(kDashboardHtml);
      for (auto at = page.find("{{key}}"); at != std::string::npos; at = page.find("{{key}}", at))
        page.replace(at, 7, guard_.key());
      return respond({200, "text/html; charset=utf-8", std::move(page)});
    }
    if (get("/dashboard.css")) return respond({200, "text/css; charset=utf-8", std::string(kDashboardCss)});
    if (get("/dashboard.js")) return respond({200, "text/javascript; charset=utf-8", std::string(kDashboardJs)});
    if (get("/api/devices")) {
      return board_.Refresh(kRefreshWait, [this, respond](nlohmann::json devices) {
        respond(Json(200, {{"allowActions", options_.allowActions},
                           {"keepSeconds", options_.keepSeconds},
                           {"devices", std::move(devices)}}));
      });
    }
    if (request.method == "POST" && request.path == "/api/command") return RunCommand(request.body, respond);
    respond({404, "text/plain; charset=utf-8", "not found\n"});
  }

  void RunCommand(const std::string& body, const HttpRespond& respond) {
    std::string device, command;
    const auto failure = [&](int status, std::string_view word, const std::string& message) {
      respond(Json(status, {{"status", word}, {"outcome", "failed"}, {"device", device}, {"command", command},
                            {"message", message}}));
    };
    try {
      const auto json = nlohmann::json::parse(body);
      device = json.at("device").get<std::string>();
      command = json.at("command").get<std::string>();
      const auto* target = board_.Find(device);
      if (!target) throw UsageError("the inventory has no device " + device);
      const auto chosen = CommandNamed(command);
      if (!chosen || !(Among(*chosen, kReads) || Among(*chosen, kActions)))
        throw UsageError("the dashboard does not run " + command);
      if (Among(*chosen, kActions) && !options_.allowActions)
        return failure(403, "refused", "the dashboard was started without --allow-actions: this page only reads");
      Words words;
      SetWords(*chosen, json.value("fields", nlohmann::json::object()), words);
      const bool started = commands_.Run(*target, MakePlan(*chosen, words),
                                         [this, target, command, respond](const Plan& plan, const AuditedAnswer& asked) {
                                           const auto& answer = asked.answer;
                                           if (plan.changesDevice) Changed(*target, command, asked);
                                           auto reply = answer.json;
                                           reply["device"] = target->name;
                                           reply["command"] = command;
                                           reply["status"] = StatusName(answer.status);
                                           respond(Json(200, reply));
                                         });
      if (!started)
        failure(503, "busy",
                "the dashboard runs " + std::to_string(kMaxCommandsAtOnce) +
                    " commands already; send this one again once some have answered");
    } catch (const UsageError& error) {
      failure(400, "usage", error.what());
    } catch (const nlohmann::json::exception&) {
      respond(Json(400, {{"status", "usage"}, {"outcome", "failed"},
                         {"message", "the request is not a command: {\"device\", \"command\", \"fields\"}"}}));
    }
  }

  // After a command that changed the device, or tried to: on the command's thread.
  void Changed(const InventoryDevice& device, const std::string& command, const AuditedAnswer& asked) {
    board_.Forget(device.name);
    const auto said = "marvoxctl dashboard: " + tools::EscapedForTerminal(device.name + " " + command);
    const std::lock_guard lock(errMutex_);
    if (!run_.audit || !asked.recorded) err_ << said << " could not be recorded in the audit log\n";
    err_ << said << ": " << StatusName(asked.answer.status) << std::endl;
  }

  const DashboardOptions& options_;
  const DashboardRun& run_;
  const RequestGuard& guard_;
  std::ostream& err_;
  std::mutex errMutex_;
  DeviceBoard board_;
  CommandRunner commands_;
};

}  // namespace

int RunDashboard(const DashboardOptions& options, const ListenAddress& address,
                 const std::vector<InventoryDevice>& devices, DashboardRun run, std::ostream& out, std::ostream& err) {
  if (run.timeout == std::chrono::milliseconds::zero() || run.timeout > kDashboardMaxTimeout)
    run.timeout = kDashboardMaxTimeout;
  HttpServer server(SecurityHeaders());
  if (const auto problem = server.Listen(address.host, address.port)) {
    err << "marvoxctl: the dashboard cannot listen on " << Authority(address.host, address.port) << ": " << *problem
        << "\n";
    return kExitConnection;
  }
  // Stopped from now on, before anyone is told where it is: by the stop
  // signals, and where the platform tells it, by the end of the session.
  const auto stopSignals = platform::StopSignals();
  server.StopOn(stopSignals);
  const auto sessionEnd =
      platform::SessionEndWatch::Start(DashboardSessionTitle(server.port()), [&server] { server.Stop(); });
  const auto authority = Authority(address.host, server.port());
  const RequestGuard guard(authority, server.port(), FreshDashboardKey());
  {
    Dashboard dashboard(options, devices, run, guard, err);
    out << "http://" << authority << "/?key=" << guard.key() << std::endl;
    err << "marvoxctl dashboard: " << devices.size() << " devices on http://" << authority << "/ ("
        << (options.allowActions ? "actions allowed and audited in " + run.audit->file().string() : "read only")
        << ")" << std::endl;
    if (!address.loopback)
      err << "marvoxctl dashboard: warning: not a loopback address; the key travels in plain HTTP" << std::endl;
    server.Run(dashboard.Handlers());
  }
  err << "marvoxctl dashboard: stopped" << std::endl;
  if (sessionEnd) sessionEnd->Stopped();
  return kExitDone;
}

std::u16string DashboardSessionTitle(std::uint16_t port) {
  return u"marvoxctl dashboard, port " + text::FromAscii(std::to_string(port));
}

}  // namespace marvox::client
