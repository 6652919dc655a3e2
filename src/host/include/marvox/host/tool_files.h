#pragma once
#include <filesystem>
#include <string_view>

namespace marvox::host {

// A file that the tools load or install into devices (the module, the
// stand-in runtime), by its file name: beside the running program, as in the
// build tree and the Windows folder, else in the tools' own folder of an
// installed layout, found from the program's place (bin/../lib/.../marvox-remote).
std::filesystem::path ToolFile(std::string_view fileName);

}  // namespace marvox::host
