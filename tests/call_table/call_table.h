#pragma once
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

// The table of remote calls with their requests and replies
// (remote_calls.json), which the module's tests and the stand-in desktop tool
// both run.
namespace marvox::calltable {

using Bytes = std::vector<std::uint8_t>;

struct TableCall {
  std::string name;
  std::string call;
  Bytes request;
  Bytes reply;
};

enum class Device { Simulated, Windows };

// The calls in their order, for a device whose files for the test are in
// folder (a device path ending in "\"), with the replies that device gives.
// Throws std::runtime_error for a malformed file.
std::vector<TableCall> ReadCallTable(const std::filesystem::path& file, std::u16string_view folder, Device device);

// The table beside the running program, where the build puts it.
std::filesystem::path CallTableBesideProgram();

}  // namespace marvox::calltable
