#pragma once
#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace marvox::testing {

struct ProgramRun {
  std::optional<int> status;  // none when it did not start or end in time
  std::string output;         // standard output and error
};

// Runs a program of this machine to its end (at most patience), its output
// kept in a temporary file for the run.
ProgramRun RunProgram(const std::filesystem::path& program, const std::vector<std::string>& arguments,
                      std::chrono::milliseconds patience = std::chrono::seconds(60));

}  // namespace marvox::testing
