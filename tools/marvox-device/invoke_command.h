#pragma once
#include <filesystem>
#include <string>
#include <vector>

namespace marvox::service {

struct InvokeOptions {
  std::filesystem::path modulePath;
  std::string callName;
  std::string hexRequest;             // used when not empty
  std::vector<std::string> fields;    // joined with TABs as UTF-16LE otherwise
};

// Runs one remote call and prints its reply; the exit status tells success
// (0), a usage error (2) and a breach of the call contract (3).
int RunInvoke(const InvokeOptions& options);

}  // namespace marvox::service
