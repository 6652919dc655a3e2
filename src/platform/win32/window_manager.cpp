#include <windows.h>

#include "wide.h"
#include "win32_platform.h"

namespace marvox::win32 {
namespace {

HWND AsWindow(platform::WindowHandle window) { return reinterpret_cast<HWND>(window); }

// 32-bit patterns, as the device's 32-bit parameters carry them.
WPARAM AsWParam(const platform::WindowMessage& message) { return static_cast<WPARAM>(message.wParam); }
LPARAM AsLParam(const platform::WindowMessage& message) { return static_cast<LPARAM>(message.lParam); }

// Messages that other threads send arrive here; the window's own traffic
// with the system goes to the default handling.
LRESULT CALLBACK HostedWindowProcedure(HWND window, UINT number, WPARAM wParam, LPARAM lParam) {
  const auto* handler = reinterpret_cast<const platform::MessageHandler*>(GetWindowLongPtrW(window, GWLP_USERDATA));
  if (handler && InSendMessage()) {
    const auto answer = (*handler)(platform::Delivery::Sent, {number, static_cast<std::uint32_t>(wParam),
                                                              static_cast<std::uint32_t>(lParam)});
    if (answer.closeWindow) DestroyWindow(window);
    return static_cast<LRESULT>(answer.result);
  }
  if (number == WM_DESTROY) PostQuitMessage(0);
  return DefWindowProcW(window, number, wParam, lParam);
}

}  // namespace

std::optional<platform::WindowHandle> Win32WindowManager::FindTopLevel(std::u16string_view className) {
  const HWND window = FindWindowW(Wide(className).c_str(), nullptr);
  if (!window) return std::nullopt;
  return reinterpret_cast<platform::WindowHandle>(window);
}

bool Win32WindowManager::Post(platform::WindowHandle window, const platform::WindowMessage& message) {
  return PostMessageW(AsWindow(window), message.number, AsWParam(message), AsLParam(message)) != 0;
}

std::int64_t Win32WindowManager::Send(platform::WindowHandle window, const platform::WindowMessage& message) {
  return static_cast<std::int64_t>(SendMessageW(AsWindow(window), message.number, AsWParam(message), AsLParam(message)));
}

bool Win32WindowManager::HostWindow(std::u16string_view className, const platform::MessageHandler& handler) {
  const HINSTANCE instance = GetModuleHandleW(nullptr);
  const std::wstring name = Wide(className);
  WNDCLASSW windowClass{};
  windowClass.lpfnWndProc = HostedWindowProcedure;
  windowClass.hInstance = instance;
  windowClass.lpszClassName = name.c_str();
  if (!RegisterClassW(&windowClass)) return false;
  // Hidden: the window is there to be found and to receive messages.
  const HWND window = CreateWindowW(name.c_str(), name.c_str(), WS_OVERLAPPED, CW_USEDEFAULT, CW_USEDEFAULT,
                                    CW_USEDEFAULT, CW_USEDEFAULT, nullptr, nullptr, instance, nullptr);
  if (!window) {
    UnregisterClassW(name.c_str(), instance);
    return false;
  }
  SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(&handler));
  MSG message{};
  BOOL got = 0;
  while ((got = GetMessageW(&message, nullptr, 0, 0)) > 0) {
    if (message.hwnd != window) {
      TranslateMessage(&message);
      DispatchMessageW(&message);
      continue;
    }
    // Posted to the window: its handler has them all, the close message too.
    if (message.message == WM_PAINT) ValidateRect(window, nullptr);
    const auto answer = handler(platform::Delivery::Posted, {message.message, static_cast<std::uint32_t>(message.wParam),
                                                             static_cast<std::uint32_t>(message.lParam)});
    if (answer.closeWindow) DestroyWindow(window);
  }
  UnregisterClassW(name.c_str(), instance);
  return got == 0;
}

}  // namespace marvox::win32
