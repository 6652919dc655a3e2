#pragma once
// The project's benchmark runner, one for both builds (Google Benchmark has
// no Windows libraries here). These machines are shared and noisy, so a
// figure is always a ratio: every case times the module beside its baselines
// in the same run, interleaved, and compares medians.
#include <cstddef>
#include <functional>
#include <string>
#include <vector>

namespace marvox::bench {

// One contender of a case: the work timed, and what must happen before every
// timed run but is not part of it (restoring a file, flushing a cache).
struct Contender {
  std::string name;
  std::function<void()> run;
  std::function<void()> prepare = {};
};

// The module against one or more baselines. Each round runs every contender
// once, starting with a different one each round; each timed sample runs a
// contender `batch` times (for work too short to time alone), and the
// printed times are per run. What the contenders share lives in their
// captures and goes when the case has run.
struct Contenders {
  Contender module;
  std::vector<Contender> baselines;
  std::size_t batch = 1;
  // For work measured as a rate: how many units (such as "calls") one run
  // does. Then the medians are printed as units per second and the ratio is
  // the module's rate over the baseline's (higher is faster), marked "rate";
  // otherwise times per run and their ratio (lower is faster), marked "time".
  std::size_t unitsPerRun = 0;
  std::string unit;
  // Rounds of this case unless the command line asks for others (0: the
  // runner's default).
  std::size_t rounds = 0;
};

// A case is made only when it is run, so that a filtered run sets up only
// what it measures.
struct Case {
  std::string name;
  std::function<Contenders()> make;
};

struct Options {
  std::size_t rounds = 0;  // 0: each case's own, else the runner's default of 20
  std::string filter;      // only cases whose name contains it
};

// One line of figures: the case and baseline's name, the rounds, the
// module's figure, the baseline's, their ratio and what was compared ("time",
// "rate", or what a program measures itself, such as "memory").
void PrintLine(const std::string& name, std::size_t rounds, const std::string& module, const std::string& baseline,
               double ratio, const std::string& kind);

// Reads `--rounds N` and an optional name filter; false (after a message on
// standard error) for a command line it does not take.
bool ParseOptions(int argc, char** argv, Options& options);

// Runs the cases that pass the filter and prints one line per case and
// baseline: the case and baseline's names, the rounds, the module's median,
// the baseline's median and their ratio, marked "time" or "rate".
void Run(const std::vector<Case>& cases, const Options& options);

// The main of a benchmark program: options, cases, exit status.
int Main(int argc, char** argv, const std::vector<Case>& cases);

}  // namespace marvox::bench
