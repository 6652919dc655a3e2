#include <windows.h>

#include <condition_variable>
#include <csignal>
#include <mutex>
#include <thread>

#include "marvox/host_platform/session_end.h"
#include "wide.h"

namespace marvox::platform {
namespace {

// A program with windows of the user's interface hears of the session's end
// through its top-level windows only, not through console events.
constexpr wchar_t kWindowClass[] = L"MarvoxSessionEndWatch";

class WindowWatch final : public SessionEndWatch {
public:
  WindowWatch(std::wstring title, std::function<void()> onEnd) : title_(std::move(title)), onEnd_(std::move(onEnd)) {}

  ~WindowWatch() override {
    Stopped();
    if (window_) PostMessageW(window_, WM_CLOSE, 0, 0);
    if (thread_.joinable()) thread_.join();
  }

  bool Run() {
    std::unique_lock held(lock_);
    thread_ = std::thread([this] { Loop(); });
    changed_.wait(held, [&] { return created_; });
    return window_ != nullptr;
  }

  void Stopped() override {
    std::lock_guard guard(lock_);
    stopped_ = true;
    changed_.notify_all();
  }

private:
  static LRESULT CALLBACK Procedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    auto* watch = reinterpret_cast<WindowWatch*>(GetWindowLongPtrW(window, GWLP_USERDATA));
    switch (message) {
      case WM_QUERYENDSESSION: return TRUE;
      case WM_ENDSESSION:
        // Once this returns the process may be ended at any moment.
        if (wParam && watch) watch->EndAndWait();
        return 0;
      case WM_CLOSE: DestroyWindow(window); return 0;
      case WM_DESTROY: PostQuitMessage(0); return 0;
      default: return DefWindowProcW(window, message, wParam, lParam);
    }
  }

  void EndAndWait() {
    onEnd_();
    std::unique_lock held(lock_);
    changed_.wait(held, [&] { return stopped_; });
  }

  void Loop() {
    const HINSTANCE instance = GetModuleHandleW(nullptr);
    WNDCLASSW windowClass{};
    windowClass.lpfnWndProc = &Procedure;
    windowClass.hInstance = instance;
    windowClass.lpszClassName = kWindowClass;
    RegisterClassW(&windowClass);
    const HWND window = CreateWindowExW(0, kWindowClass, title_.c_str(), WS_OVERLAPPED, 0, 0, 0, 0, nullptr, nullptr,
                                        instance, nullptr);
    if (window) SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
    {
      std::lock_guard guard(lock_);
      window_ = window;
      created_ = true;
      changed_.notify_all();
    }
    if (!window) return;
    MSG message;
    while (GetMessageW(&message, nullptr, 0, 0) > 0) DispatchMessageW(&message);
  }

  std::wstring title_;
  std::function<void()> onEnd_;
  std::thread thread_;
  std::mutex lock_;
  std::condition_variable changed_;
  HWND window_ = nullptr;
  bool created_ = false;
  bool stopped_ = false;
};

}  // namespace

std::unique_ptr<SessionEndWatch> SessionEndWatch::Start(std::u16string_view title, std::function<void()> onEnd) {
  auto watch = std::make_unique<WindowWatch>(win32::Wide(title), std::move(onEnd));
  if (!watch->Run()) return nullptr;
  return watch;
}

bool EndSessionFor(std::u16string_view title) {
  const HWND window = FindWindowW(kWindowClass, win32::Wide(title).c_str());
  if (!window) return false;
  DWORD_PTR answer = 0;
  if (!SendMessageTimeoutW(window, WM_QUERYENDSESSION, 0, ENDSESSION_LOGOFF, SMTO_NORMAL, 20000, &answer) || !answer)
    return false;
  return SendMessageTimeoutW(window, WM_ENDSESSION, TRUE, ENDSESSION_LOGOFF, SMTO_NORMAL, 120000, &answer) != 0;
}

std::vector<int> StopSignals() { return {SIGINT, SIGTERM, SIGBREAK}; }

}  // namespace marvox::platform
