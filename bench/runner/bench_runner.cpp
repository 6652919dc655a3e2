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

std::string FormatRate(double perSecond, const std::string& unit) {
  static constexpr struct { double scale; const char* prefix; } kPrefixes[] = {{1e6, "M"}, {1e3, "k"}, {1.0, ""}};
  for (const auto& prefix : kPrefixes) {
    if (perSecond >= prefix.scale || prefix.scale == 1.0) {
      char text[48];
      std::snprintf(text, sizeof text, "%.3g%s %s/s", perSecond / prefix.scale, prefix.prefix, unit.c_str());
      return text;
    }
  }
  return {};
}

constexpr std::size_t kDefaultRounds = 20;

void RunCase(const Case& benchCase, const Options& options) {
  const Contenders made = benchCase.make();
  const std::size_t rounds = options.rounds ? options.rounds : made.rounds ? made.rounds : kDefaultRounds;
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
  const bool asRate = made.unitsPerRun > 0;
  const auto shown = [&](double seconds) {
    return asRate ? FormatRate(static_cast<double>(made.unitsPerRun) / seconds, made.unit) : FormatSeconds(seconds);
  };
  for (std::size_t i = 1; i < contenders.size(); ++i) {
    const double baseline = Median(samples[i]);
    // A ratio of rates is the inverse of the ratio of times.
    const double ratio = !(baseline > 0 && module > 0) ? 0.0 : asRate ? baseline / module : module / baseline;
    PrintLine(benchCase.name + " vs " + contenders[i]->name, rounds, shown(module), shown(baseline), ratio,
              asRate ? "rate" : "time");
  }
}

}  // namespace

void PrintLine(const std::string& name, std::size_t rounds, const std::string& module, const std::string& baseline,
               double ratio, const std::string& kind) {
  std::printf("%-60s %5zu %15s %15s %8.2f %s\n", name.c_str(), rounds, module.c_str(), baseline.c_str(), ratio,
              kind.c_str());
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
    RunCase(benchCase, options);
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
