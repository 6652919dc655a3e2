#include <algorithm>
#include <stdexcept>

#include "bare_sends.h"
#include "marvox/platform/platform.h"
#include "marvox/wire/constants.h"

namespace marvox::bench {

struct BareTaskSends::Parts {
  Platform& device = platform::DefaultPlatform();
  platform::WindowHandle window = 0;
  std::optional<platform::SharedBlockHandle> block;
  std::optional<platform::SharedView> view;
};

BareTaskSends::BareTaskSends() : parts_(std::make_unique<Parts>()) {
  auto& device = parts_->device;
  const auto window = device.windows.FindTopLevel(wire::kRuntimeWindowClass);
  parts_->block = device.sharedMemory.CreateOrOpen(wire::kTaskMappingName, wire::kTaskMappingBytes);
  if (parts_->block) parts_->view = device.sharedMemory.MapView(*parts_->block);
  if (!window || !parts_->view) throw std::runtime_error("no runtime window or task block for the bare sends");
  parts_->window = *window;
}

BareTaskSends::~BareTaskSends() {
  if (parts_->view) parts_->device.sharedMemory.Unmap(*parts_->view);
  if (parts_->block) parts_->device.sharedMemory.Close(*parts_->block);
}

void BareTaskSends::CheckEach(const std::vector<std::u16string>& names) {
  auto* bytes = parts_->view->bytes;
  for (const auto& name : names) {
    const std::size_t units = std::min<std::size_t>(name.size(), 255);
    for (std::size_t i = 0; i <= units; ++i) {
      const char16_t unit = i < units ? name[i] : u'\0';
      bytes[2 * i] = static_cast<std::uint8_t>(unit & 0xFF);
      bytes[2 * i + 1] = static_cast<std::uint8_t>(unit >> 8);
    }
    parts_->device.windows.Send(parts_->window, {wire::MSG_MANAGE_TASK, wire::TASK_OP_CHECK_RUNNING, 0});
  }
}

}  // namespace marvox::bench
