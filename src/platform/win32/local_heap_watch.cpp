#include <windows.h>

#include <cstring>
#include <mutex>
#include <utility>

#include "marvox/desktop/local_heap.h"

namespace marvox::desktop {
namespace {

std::mutex recordLock;
std::vector<HeapEvent> recorded;

void Record(HeapEvent event) {
  std::lock_guard guard(recordLock);
  recorded.push_back(event);
}

HLOCAL WINAPI RecordingLocalAlloc(UINT flags, SIZE_T bytes) {
  const HLOCAL block = LocalAlloc(flags, bytes);
  if (block) Record({HeapEvent::Kind::Allocated, block, bytes});
  return block;
}

HLOCAL WINAPI RecordingLocalFree(HLOCAL block) {
  // Written down first: once released, the address may be handed out again.
  if (block) Record({HeapEvent::Kind::Released, block, 0});
  return LocalFree(block);
}

struct Reroute {
  const char* name;
  ULONG_PTR recorder;
};

const Reroute kReroutes[] = {{"LocalAlloc", reinterpret_cast<ULONG_PTR>(&RecordingLocalAlloc)},
                             {"LocalFree", reinterpret_cast<ULONG_PTR>(&RecordingLocalFree)}};

struct Patched {
  ULONG_PTR* slot;
  ULONG_PTR original;
};
std::vector<Patched> patched;

bool Write(ULONG_PTR* slot, ULONG_PTR value) {
  DWORD previous = 0;
  if (!VirtualProtect(slot, sizeof *slot, PAGE_READWRITE, &previous)) return false;
  *slot = value;
  VirtualProtect(slot, sizeof *slot, previous, &previous);
  return true;
}

// The import address table's slots of the library's imports from kernel32
// by the names above.
bool RerouteImports(BYTE* base) {
  const auto* dos = reinterpret_cast<const IMAGE_DOS_HEADER*>(base);
  const auto* headers = reinterpret_cast<const IMAGE_NT_HEADERS*>(base + dos->e_lfanew);
  const auto& directory = headers->OptionalHeader.DataDirectory[IMAGE_DIRECTORY_ENTRY_IMPORT];
  if (directory.VirtualAddress == 0) return false;
  for (auto* library = reinterpret_cast<const IMAGE_IMPORT_DESCRIPTOR*>(base + directory.VirtualAddress);
       library->Name != 0; ++library) {
    if (_stricmp(reinterpret_cast<const char*>(base + library->Name), "kernel32.dll") != 0) continue;
    auto* slot = reinterpret_cast<IMAGE_THUNK_DATA*>(base + library->FirstThunk);
    const auto* named = library->OriginalFirstThunk
                            ? reinterpret_cast<const IMAGE_THUNK_DATA*>(base + library->OriginalFirstThunk)
                            : slot;
    for (; named->u1.AddressOfData != 0; ++named, ++slot) {
      if (IMAGE_SNAP_BY_ORDINAL(named->u1.Ordinal)) continue;
      const auto* import = reinterpret_cast<const IMAGE_IMPORT_BY_NAME*>(base + named->u1.AddressOfData);
      for (const auto& reroute : kReroutes) {
        if (std::strcmp(reinterpret_cast<const char*>(import->Name), reroute.name) != 0) continue;
        auto* function = reinterpret_cast<ULONG_PTR*>(&slot->u1.Function);
        const ULONG_PTR original = *function;
        if (!Write(function, reroute.recorder)) return false;
        patched.push_back({function, original});
      }
    }
  }
  return !patched.empty();
}

void RestoreImports() {
  for (const auto& [slot, original] : patched) Write(slot, original);
  patched.clear();
}

}  // namespace

std::unique_ptr<LocalHeapWatch> LocalHeapWatch::Attach(platform::ModuleHandle library) {
  if (!library || !patched.empty()) return nullptr;
  if (!RerouteImports(reinterpret_cast<BYTE*>(library))) {
    RestoreImports();
    return nullptr;
  }
  return std::unique_ptr<LocalHeapWatch>(new LocalHeapWatch(library));
}

LocalHeapWatch::~LocalHeapWatch() { RestoreImports(); }

std::vector<HeapEvent> LocalHeapWatch::TakeEvents() {
  std::lock_guard guard(recordLock);
  return std::exchange(recorded, {});
}

}  // namespace marvox::desktop
