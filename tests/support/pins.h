#pragma once
#include <string>

namespace marvox::testing {

// The fingerprint with its last digit changed: the pin of a certificate
// that differs as little as a pin can from the one shown.
inline std::string OffByTheLastDigit(std::string fingerprint) {
  fingerprint.back() = fingerprint.back() == '0' ? '1' : '0';
  return fingerprint;
}

}  // namespace marvox::testing
