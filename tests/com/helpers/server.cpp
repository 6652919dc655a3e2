// A COM server file for the tests. It notes in the journal when it is loaded
// and unloaded; built with MARVOX_SERVER_ANSWER it exports a
// "DllRegisterServer" that notes its call and gives that answer.
#include <cstdint>

#include "journal.h"

#if defined(_WIN32)
#define MARVOX_SERVER_API __declspec(dllexport)
#else
#define MARVOX_SERVER_API __attribute__((visibility("default")))
#endif

namespace {

struct LoadTrace {
  LoadTrace() { NoteServerEvent("loaded"); }
  ~LoadTrace() { NoteServerEvent("unloaded"); }
} trace;

}  // namespace

#ifdef MARVOX_SERVER_ANSWER
extern "C" MARVOX_SERVER_API std::int32_t DllRegisterServer() {
  NoteServerEvent("DllRegisterServer");
  return MARVOX_SERVER_ANSWER;
}
#endif
