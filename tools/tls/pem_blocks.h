#pragma once
#include <string>
#include <string_view>
#include <vector>

namespace marvox::tls {

struct PemBlock {
  std::string label;  // "CERTIFICATE", "EC PRIVATE KEY", ...
  std::string text;   // from its BEGIN line to its END line, ending in a line feed
};

struct PemBlocks {
  std::vector<PemBlock> blocks;
  std::string problem;  // why the text is no sequence of whole blocks
};

// The PEM blocks of a text, in order; lines outside blocks are ignored, as
// PEM allows. A block that is not ended, or ended under another label, is
// a problem.
PemBlocks SplitPem(std::string_view text);

}  // namespace marvox::tls
