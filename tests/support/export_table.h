#pragma once
#include <filesystem>
#include <set>
#include <string>

namespace marvox::testing {

// The names that a built library exports, read from the file itself: the
// dynamic symbol table of an ELF shared object or the export directory of a
// PE DLL, whichever the file is.
std::set<std::string> ExportedNames(const std::filesystem::path& library);

// The DLLs that a PE file imports from (empty for an ELF file).
std::set<std::string> ImportedLibraries(const std::filesystem::path& library);

}  // namespace marvox::testing
