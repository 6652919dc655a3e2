#include "terminal_table.h"

#include <algorithm>
#include <sstream>

#include "terminal_text.h"

namespace marvox::client {

std::size_t Columns(std::string_view cell) {
  return static_cast<std::size_t>(
      std::count_if(cell.begin(), cell.end(), [](char byte) { return (static_cast<unsigned char>(byte) & 0xC0) != 0x80; }));
}

void PrintRow(std::ostream& out, const std::vector<std::string>& cells, const std::vector<std::size_t>& widths) {
  std::size_t indent = 0;
  for (std::size_t i = 0; i + 1 < cells.size(); ++i) {
    const auto cell = tools::EscapedForTerminal(cells[i]);
    out << cell << std::string(widths[i] - std::min(widths[i], Columns(cell)) + 2, ' ');
    indent += widths[i] + 2;
  }
  std::istringstream last(cells.back());
  std::string line;
  bool first = true;
  while (std::getline(last, line)) {
    out << (first ? "" : std::string(indent, ' ')) << tools::EscapedForTerminal(line) << "\n";
    first = false;
  }
  if (first) out << "\n";
}

}  // namespace marvox::client
