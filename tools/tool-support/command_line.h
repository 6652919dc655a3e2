#pragma once
#include <CLI/CLI.hpp>
#include <optional>

namespace marvox::tools {

// Parses the command line. The exit status when the program has nothing
// more to do: 0 after --help, 2 for a usage error, which CLI11 has reported.
inline std::optional<int> ParseCommandLine(CLI::App& app, int argc, char** argv) {
  try {
    app.parse(argc, argv);
    return std::nullopt;
  } catch (const CLI::ParseError& error) {
    return app.exit(error) == 0 ? 0 : 2;
  }
}

}  // namespace marvox::tools
