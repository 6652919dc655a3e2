#pragma once
#include <cstdint>
#include <functional>
#include <optional>
#include <string_view>

namespace marvox::platform {

// 0 is never a window.
using WindowHandle = std::uintptr_t;

// A window message; wParam and lParam travel as 32-bit patterns.
struct WindowMessage {
  std::uint32_t number = 0;
  std::uint32_t wParam = 0;
  std::uint32_t lParam = 0;
};

enum class Delivery {
  Posted,  // queued by the sender, who did not wait
  Sent,    // the sender waits for the handler's result
};

struct HandlerAnswer {
  std::int64_t result = 0;  // what a sender gets back
  bool closeWindow = false;
};

using MessageHandler = std::function<HandlerAnswer(Delivery delivery, const WindowMessage& message)>;

// The device's top-level windows, as seen by other processes and by their
// owner.
class WindowManager {
public:
  virtual ~WindowManager() = default;
  // A live top-level window of the class, whatever its title; nothing when
  // none exists.
  virtual std::optional<WindowHandle> FindTopLevel(std::u16string_view className) = 0;
  // Queues the message without waiting for it to be handled; false when it
  // could not be queued (the window is gone).
  virtual bool Post(WindowHandle window, const WindowMessage& message) = 0;
  // Waits, without a time limit, until the window's handler has returned,
  // and gives its result; 0 when the message could not be delivered.
  virtual std::int64_t Send(WindowHandle window, const WindowMessage& message) = 0;

  // The owner's side: creates a hidden top-level window of the class, hands
  // every message that other processes post or send to it to handler, in the
  // order they arrive, and returns when the handler has closed the window.
  // False when the window could not be created.
  virtual bool HostWindow(std::u16string_view className, const MessageHandler& handler) = 0;
};

}  // namespace marvox::platform
