// marvoxctl dashboard on cpp-httplib.
#include <httplib.h>

#include <atomic>
#include <csignal>
#include <thread>

#include "commands.h"
#include "dashboard/dashboard.h"
#include "dashboard/dashboard_page.h"
#include "dashboard/device_board.h"
#include "dashboard/listen_address.h"
#include "dashboard/request_guard.h"
#include "fleet/audited_ask.h"

namespace marvox::client {
namespace {

// How long a refresh waits for the devices it asks before the page gets
// what is known (the rest shows as being asked).
constexpr auto kRefreshWait = std::chrono::seconds(2);
// Few: each thread that builds a page of answers keeps its own heap arena, so
// more would grow the resident memory with the refreshes that reach them.
constexpr std::size_t kServerThreads = 4;
constexpr std::size_t kMaxRequestBytes = 64 * 1024;

// What the page may read, and what it may change only with --allow-actions.
constexpr Command kReads[] = {Command::TaskCheck, Command::ProfileGet, Command::ProfileGetNumber, Command::RegistryGet};
constexpr Command kActions[] = {Command::RuntimeStart, Command::RuntimeStop, Command::RuntimeReload, Command::TaskStart,
                                Command::TaskEnd,      Command::ProfileSet,  Command::RegistrySet};

bool Among(Command command, std::span<const Command> commands) {
  return std::find(commands.begin(), commands.end(), command) != commands.end();
}

std::atomic<bool> gInterrupted = false;
extern "C" void OnInterrupt(int) { gInterrupted = true; }

RequestSeen Seen(const httplib::Request& request) {
  auto key = request.get_header_value("X-Dashboard-Key");
  if (key.empty()) key = request.get_param_value("key");
  return {request.method, request.get_header_value("Host"), request.get_header_value("Origin"),
          request.get_header_value("Content-Type"), key};
}

void Reply(httplib::Response& response, int status, const nlohmann::json& json) {
  response.status = status;
  response.set_content(JsonText(json), "application/json");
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
               run.timeout) {}

  void Route(httplib::Server& server) {
    server.set_pre_routing_handler([this](const httplib::Request& request, httplib::Response& response) {
      if (const auto refusal = guard_.Check(Seen(request))) {
        response.status = refusal->status;
        response.set_content(refusal->reason + "\n", "text/plain; charset=utf-8");
        return httplib::Server::HandlerResponse::Handled;
      }
      return httplib::Server::HandlerResponse::Unhandled;
    });
    server.Get("/", [this](const httplib::Request&, httplib::Response& response) {
      std::string page(kDashboardHtml);
      for (auto at = page.find("{{key}}"); at != std::string::npos; at = page.find("{{key}}", at))
        page.replace(at, 7, guard_.key());
      response.set_content(page, "text/html; charset=utf-8");
    });
    server.Get("/dashboard.css", [](const httplib::Request&, httplib::Response& response) {
      response.set_content(std::string(kDashboardCss), "text/css; charset=utf-8");
    });
    server.Get("/dashboard.js", [](const httplib::Request&, httplib::Response& response) {
      response.set_content(std::string(kDashboardJs), "text/javascript; charset=utf-8");
    });
    server.Get("/api/devices", [this](const httplib::Request&, httplib::Response& response) {
      Reply(response, 200,
            {{"allowActions", options_.allowActions},
             {"keepSeconds", options_.keepSeconds},
             {"devices", board_.Refresh(kRefreshWait)}});
    });
    server.Post("/api/command", [this](const httplib::Request& request, httplib::Response& response) {
      RunCommand(request.body, response);
    });
  }

private:
  void RunCommand(const std::string& body, httplib::Response& response) {
    std::string device, command;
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
        return Reply(response, 403,
                     {{"status", "refused"}, {"outcome", "failed"}, {"device", device}, {"command", command},
                      {"message", "the dashboard was started without --allow-actions: this page only reads"}});
      Words words;
      SetWords(*chosen, json.value("fields", nlohmann::json::object()), words);
      const auto plan = MakePlan(*chosen, words);
      const auto asked = AskAudited(run_.audit, "dashboard", *target, plan, run_.timeout);
      const auto& answer = asked.answer;
      if (plan.changesDevice) {
        board_.Forget(device);
        if (!run_.audit || !asked.recorded)
          err_ << "marvoxctl dashboard: " << device << " " << command << " could not be recorded in the audit log\n";
        err_ << "marvoxctl dashboard: " << device << " " << command << ": " << StatusName(answer.status) << std::endl;
      }
      auto reply = answer.json;
      reply["device"] = device;
      reply["command"] = command;
      reply["status"] = StatusName(answer.status);
      Reply(response, 200, reply);
    } catch (const UsageError& error) {
      Reply(response, 400,
            {{"status", "usage"}, {"outcome", "failed"}, {"device", device}, {"command", command},
             {"message", error.what()}});
    } catch (const nlohmann::json::exception&) {
      Reply(response, 400,
            {{"status", "usage"}, {"outcome", "failed"},
             {"message", "the request is not a command: {\"device\", \"command\", \"fields\"}"}});
    }
  }

  const DashboardOptions& options_;
  const DashboardRun& run_;
  const RequestGuard& guard_;
  std::ostream& err_;
  DeviceBoard board_;
};

}  // namespace

int RunDashboard(const DashboardOptions& options, const ListenAddress& address,
                 const std::vector<InventoryDevice>& devices, const DashboardRun& run, std::ostream& out,
                 std::ostream& err) {
  httplib::Server server;
  server.new_task_queue = [] { return new httplib::ThreadPool(kServerThreads); };
  server.set_payload_max_length(kMaxRequestBytes);
  server.set_keep_alive_timeout(2);
  // The key is in the page's address: no page of another site is sent it as
  // a referrer, none may frame the page, and the page loads nothing else.
  server.set_default_headers({
      {"Cache-Control", "no-store"},
      {"Referrer-Policy", "no-referrer"},
      {"X-Content-Type-Options", "nosniff"},
      {"X-Frame-Options", "DENY"},
      {"Content-Security-Policy",
       "default-src 'none'; script-src 'self'; style-src 'self'; connect-src 'self'; img-src 'self'; "
       "base-uri 'none'; form-action 'none'; frame-ancestors 'none'"},
  });
  const int port = address.port == 0 ? server.bind_to_any_port(address.host)
                                     : (server.bind_to_port(address.host, address.port) ? address.port : -1);
  if (port <= 0) {
    err << "marvoxctl: the dashboard cannot listen on " << Authority(address.host, address.port) << "\n";
    return kExitConnection;
  }
  const auto authority = Authority(address.host, static_cast<std::uint16_t>(port));
  const RequestGuard guard(authority, static_cast<std::uint16_t>(port), FreshDashboardKey());
  Dashboard dashboard(options, devices, run, guard, err);
  dashboard.Route(server);

  out << "http://" << authority << "/?key=" << guard.key() << std::endl;
  err << "marvoxctl dashboard: " << devices.size() << " devices on http://" << authority << "/ ("
      << (options.allowActions ? "actions allowed and audited in " + run.audit->file().string() : "read only") << ")"
      << std::endl;
  if (!address.loopback)
    err << "marvoxctl dashboard: warning: not a loopback address; the key travels in plain HTTP" << std::endl;

  std::signal(SIGINT, OnInterrupt);
  std::signal(SIGTERM, OnInterrupt);
  std::atomic<bool> finished = false;
  std::thread watcher([&] {
    while (!gInterrupted && !finished) std::this_thread::sleep_for(std::chrono::milliseconds(100));
    server.stop();
  });
  server.listen_after_bind();
  finished = true;
  watcher.join();
  err << "marvoxctl dashboard: stopped" << std::endl;
  return kExitDone;
}

}  // namespace marvox::client
