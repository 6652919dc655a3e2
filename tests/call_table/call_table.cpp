#include "call_table.h"

#include <fstream>
#include <nlohmann/json.hpp>
#include <stdexcept>

#include "bytes.h"
#include "marvox/host_platform/host_modules.h"
#include "marvox/text/utf16.h"

namespace marvox::calltable {
namespace {

using nlohmann::json;

std::u16string WithFolder(std::u16string text, std::u16string_view folder) {
  constexpr std::u16string_view kFolder = u"{folder}";
  for (auto at = text.find(kFolder); at != std::u16string::npos; at = text.find(kFolder, at + folder.size()))
    text.replace(at, kFolder.size(), folder);
  return text;
}

Bytes Pieces(const json& pieces, std::u16string_view folder, const std::string& row) {
  Bytes bytes;
  for (const auto& piece : pieces) {
    if (piece.is_string()) {
      const auto hex = tools::ParseHex(piece.get<std::string>());
      if (!hex) throw std::runtime_error(row + ": not hex bytes: " + piece.get<std::string>());
      bytes.insert(bytes.end(), hex->begin(), hex->end());
    } else if (piece.contains("utf16")) {
      const auto text = text::FromUtf8(piece["utf16"].get<std::string>());
      if (!text) throw std::runtime_error(row + ": a text that is not UTF-8");
      text::AppendUtf16Le(bytes, WithFolder(*text, folder));
    } else if (piece.contains("ascii")) {
      const auto text = piece["ascii"].get<std::string>();
      bytes.insert(bytes.end(), text.begin(), text.end());
    } else {
      throw std::runtime_error(row + ": a piece that is neither hex, utf16 nor ascii");
    }
  }
  return bytes;
}

}  // namespace

std::vector<TableCall> ReadCallTable(const std::filesystem::path& file, std::u16string_view folder, Device device) {
  std::ifstream in(file, std::ios::binary);
  if (!in) throw std::runtime_error("cannot read the call table " + file.string());
  std::vector<TableCall> calls;
  try {
    const auto table = json::parse(in);
    for (const auto& row : table.at("calls")) {
      const auto name = row.at("name").get<std::string>();
      const auto& reply = device == Device::Windows && row.contains("windows reply") ? row["windows reply"] : row.at("reply");
      calls.push_back({name, row.at("call").get<std::string>(), Pieces(row.at("request"), folder, name),
                       Pieces(reply, folder, name)});
    }
  } catch (const json::exception& error) {
    throw std::runtime_error("the call table " + file.string() + " is malformed: " + error.what());
  }
  return calls;
}

std::filesystem::path CallTableBesideProgram() { return platform::ThisProgramFolder() / "remote_calls.json"; }

}  // namespace marvox::calltable
