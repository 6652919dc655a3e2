#pragma once
#include <string_view>

// The dashboard's page: plain HTML, CSS and JavaScript from page/, built
// into the program. The HTML names its style and script with {{key}}, which
// is the dashboard's key when it is served.
namespace marvox::client {

extern const std::string_view kDashboardHtml;
extern const std::string_view kDashboardCss;
extern const std::string_view kDashboardJs;

}  // namespace marvox::client
