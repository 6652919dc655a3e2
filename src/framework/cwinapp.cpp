#include "marvox/framework/cwinapp.h"

namespace {
const AFX_MSGMAP_ENTRY kNoEntries[] = {{0}};
const AFX_MSGMAP kApplicationMap = {nullptr, kNoEntries};
}  // namespace

CWinApp::CWinApp(const char16_t* appName) : appName_(appName) {}
CWinApp::~CWinApp() = default;

const AFX_MSGMAP* CWinApp::GetThisMessageMap() { return &kApplicationMap; }
const AFX_MSGMAP* CWinApp::GetMessageMap() const { return GetThisMessageMap(); }
