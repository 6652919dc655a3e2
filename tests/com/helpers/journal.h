#pragma once
#include <cstddef>

// What the test servers did, in order: kept by a library of its own, which a
// test program and the servers it has loaded share, so that a test sees what
// happened inside a server without any file or setting of its own.
#if defined(_WIN32) && defined(marvox_test_journal_EXPORTS)
#define MARVOX_JOURNAL_API __declspec(dllexport)
#elif defined(_WIN32)
#define MARVOX_JOURNAL_API
#else
#define MARVOX_JOURNAL_API __attribute__((visibility("default")))
#endif

extern "C" {
MARVOX_JOURNAL_API void NoteServerEvent(const char* event) noexcept;
MARVOX_JOURNAL_API std::size_t ServerEventCount() noexcept;
// Null past the last event.
MARVOX_JOURNAL_API const char* ServerEvent(std::size_t index) noexcept;
MARVOX_JOURNAL_API void ForgetServerEvents() noexcept;
}
