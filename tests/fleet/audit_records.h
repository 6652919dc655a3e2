#pragma once
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

namespace marvox::testing {

// The records of an audit log, a JSON object per line.
inline std::vector<nlohmann::json> ReadAuditRecords(const std::filesystem::path& log) {
  std::vector<nlohmann::json> records;
  std::ifstream in(log);
  for (std::string line; std::getline(in, line);) records.push_back(nlohmann::json::parse(line));
  return records;
}

}  // namespace marvox::testing
