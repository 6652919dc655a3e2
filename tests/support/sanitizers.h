#pragma once

namespace marvox::testing {

// AddressSanitizer keeps freed memory in quarantine and maps shadow memory as
// a program runs, so resident memory tells nothing of leaks in its build;
// its leak checker, which fails a program at exit, tells instead.
#if defined(__has_feature)
#if __has_feature(address_sanitizer)
inline constexpr bool kUnderAddressSanitizer = true;
#else
inline constexpr bool kUnderAddressSanitizer = false;
#endif
#else
inline constexpr bool kUnderAddressSanitizer = false;
#endif

}  // namespace marvox::testing
