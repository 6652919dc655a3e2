#pragma once
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

// The tables of words output (fleet rows, the inventory): cells escaped for
// the terminal, so that no text of a cell breaks its row.
namespace marvox::client {

// The columns a cell takes on a terminal: one per character.
std::size_t Columns(std::string_view cell);

// Each cell but the last padded to its column's width; the last cell's
// further lines start under it. Every cell is escaped for the terminal, the
// last one line by line.
void PrintRow(std::ostream& out, const std::vector<std::string>& cells, const std::vector<std::size_t>& widths);

}  // namespace marvox::client
