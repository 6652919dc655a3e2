#pragma once
#include <filesystem>
#include <string>
#include <vector>

// The programs that the fleet benchmarks time, run to their end.
namespace marvox::bench {

// marvoxctl beside the benchmark.
std::filesystem::path Marvoxctl();

// Runs a program to its end (at most 10 minutes), its output appended to
// output when one is given; throws when it does not end with the status
// expected, so that no figure stands for work that was not done.
void RunToEnd(const std::filesystem::path& program, const std::vector<std::string>& arguments, int expected,
              const std::filesystem::path& output = {});

}  // namespace marvox::bench
