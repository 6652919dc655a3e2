#pragma once
#include <istream>
#include <ostream>
#include <string>
#include <vector>

namespace marvox::client {

// The exit statuses of marvoxctl.
inline constexpr int kExitDone = 0;
inline constexpr int kExitNegative = 1;
inline constexpr int kExitUsage = 2;
inline constexpr int kExitConnection = 3;

// marvoxctl with its arguments (the program name left out): the decoded
// answer on out, failures and traces on err; gives the exit status. What
// it reads (a token with --token-file -) comes from in; without it, from
// the process's standard input.
int RunMarvoxctl(const std::vector<std::string>& arguments, std::istream& in, std::ostream& out, std::ostream& err);
int RunMarvoxctl(const std::vector<std::string>& arguments, std::ostream& out, std::ostream& err);

}  // namespace marvox::client
