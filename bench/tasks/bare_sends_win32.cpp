#include <windows.h>

#include <algorithm>
#include <stdexcept>

#include "bare_sends.h"
#include "marvox/wire/constants.h"

namespace marvox::bench {

namespace {

std::wstring Wide(std::u16string_view text) { return std::wstring(text.begin(), text.end()); }

}  // namespace

struct BareTaskSends::Parts {
  HWND window = nullptr;
  HANDLE block = nullptr;
  wchar_t* view = nullptr;
};

BareTaskSends::BareTaskSends() : parts_(std::make_unique<Parts>()) {
  parts_->window = FindWindowW(Wide(wire::kRuntimeWindowClass).c_str(), nullptr);
  parts_->block = CreateFileMappingW(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE, 0, wire::kTaskMappingBytes,
                                     Wide(wire::kTaskMappingName).c_str());
  if (parts_->block) parts_->view = static_cast<wchar_t*>(MapViewOfFile(parts_->block, FILE_MAP_ALL_ACCESS, 0, 0, 0));
  if (!parts_->window || !parts_->view) throw std::runtime_error("no runtime window or task block for the bare sends");
}

BareTaskSends::~BareTaskSends() {
  if (parts_->view) UnmapViewOfFile(parts_->view);
  if (parts_->block) CloseHandle(parts_->block);
}

void BareTaskSends::CheckEach(const std::vector<std::u16string>& names) {
  for (const auto& name : names) {
    const std::size_t units = std::min<std::size_t>(name.size(), 255);
    std::copy_n(name.begin(), units, parts_->view);
    parts_->view[units] = 0;
    SendMessageW(parts_->window, wire::MSG_MANAGE_TASK, wire::TASK_OP_CHECK_RUNNING, 0);
  }
}

}  // namespace marvox::bench
