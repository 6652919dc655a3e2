#include "marvox/framework/cwinapp.h"

namespace {

// The framework expects one application object per module; no call uses it.
class CRemoteApp final : public CWinApp {
public:
  CRemoteApp() : CWinApp(nullptr) {}
  ~CRemoteApp() override = default;
  const AFX_MSGMAP* GetMessageMap() const override { return &kMessageMap; }

private:
  static const AFX_MSGMAP* BaseMap() { return CWinApp::GetThisMessageMap(); }
  static constexpr AFX_MSGMAP_ENTRY kEntries[] = {{0}};
  static constexpr AFX_MSGMAP kMessageMap = {&CRemoteApp::BaseMap, kEntries};
};

// Built while the library's static data is set up, before any call can
// arrive; destroyed when the library is unloaded.
CRemoteApp theApp;

}  // namespace
