#include "bench_runner.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <string_view>

namespace marvox::bench {
namespace {

using Clock = std::chrono::steady_clock;

double TimeOnce(const Contender& contender, std::size_t batch) {
  if (contender.prepare) contender.prepare();
  const auto start = Clock::now();
  for (std::size_t i = 0; i < batch; ++i) contender.run();
  const std::chrono::duration<double> elapsed = Clock::now() - start;
  return elapsed.count() / static_cast<double>(batch);
}

double Median(std::vector<double> samples) {
  std::sort(samples.begin(), samples.end());
  const std::size_t middle = samples.size() / 2;
  return samples.size() % 2 ? samples[middle] : (samples[middle - 1] + samples[middle]) / 2;
}

std::string FormatSeconds(double seconds) {
  static constexpr struct { double scale; const char* unit; } kUnits[] = {
      {1.0, "s"}, {1e-3, "ms"}, {1e-6, "us"}, {1e-9, "ns"}};
  for (const auto& unit : kUnits) {
    if (seconds >= unit.scale || unit.scale == 1e-9) {
      char text[32];
      std::snprintf(text, sizeof text, "%.3g %s", seconds / unit.scale, unit.unit);
      return text;
    }
  }
  return {};
}

void RunCase(const Case& benchCase, std::size_t rounds) {
  const Contenders made = benchCase.make();
  std::vector<const Contender*> contenders{&made.module};
  for (const auto& baseline : made.baselines) contenders.push_back(&baseline);
  std::vector<std::vector<double>> samples(contenders.size());
  for (std::size_t round = 0; round < rounds; ++round) {
    for (std::size_t turn = 0; turn < contenders.size(); ++turn) {
      const std::size_t index = (round + turn) % contenders.size();
      samples[index].push_back(TimeOnce(*contenders[index], made.batch));
    }
  }
  const double module = Median(samples[0]);
  for (std::size_t i = 1; i < contenders.size(); ++i) {
    const double baseline = Median(samples[i]);
    PrintLine(benchCase.name + " vs " + contenders[i]->name, rounds, FormatSeconds(module), FormatSeconds(baseline),
              baseline > 0 ? module / baseline : 0.0);
  }
}

}  // namespace

void PrintLine(const std::string& name, std::size_t rounds, const std::string& module, const std::string& baseline,
               double ratio) {
  std::printf("%-66s %5zu %12s %12s %8.2f\n", name.c_str(), rounds, module.c_str(), baseline.c_str(), ratio);
  std::fflush(stdout);
}

bool ParseOptions(int argc, char** argv, Options& options) {
  for (int i = 1; i < argc; ++i) {
    const std::string_view argument = argv[i];
    if (argument == "--rounds" && i + 1 < argc) {
      char* end = nullptr;
      const unsigned long rounds = std::strtoul(argv[++i], &end, 10);
      if (*end != '\0' || rounds == 0) {
        std::fprintf(stderr, "--rounds takes a positive number\n");
        return false;
      }
      options.rounds = rounds;
    } else if (!argument.empty() && argument[0] != '-' && options.filter.empty()) {
      options.filter = argument;
    } else {
      std::fprintf(stderr, "usage: %s [--rounds N] [NAME-FILTER]\n", argv[0]);
      return false;
    }
  }
  return true;
}

void Run(const std::vector<Case>& cases, const Options& options) {
  for (const auto& benchCase : cases) {
    if (benchCase.name.find(options.filter) == std::string::npos) continue;
    RunCase(benchCase, options.rounds);
  }
}

int Main(int argc, char** argv, const std::vector<Case>& cases) {
  Options options;
  if (!ParseOptions(argc, argv, options)) return 2;
  try {
    Run(cases, options);
    return 0;
  } catch (const std::exception& failure) {
    std::fprintf(stderr, "benchmark failed: %s\n", failure.what());
    return 1;
  }
}

}  // namespace marvox::bench
