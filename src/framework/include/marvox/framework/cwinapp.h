#pragma once

// The part of the application framework's application class that the module
// relies on: one object per module, with a message map of its own.
struct AFX_MSGMAP_ENTRY {
  unsigned int message;
};

struct AFX_MSGMAP {
  const AFX_MSGMAP* (*baseMap)();
  const AFX_MSGMAP_ENTRY* entries;
};

class CWinApp {
public:
  explicit CWinApp(const char16_t* appName = nullptr);
  CWinApp(const CWinApp&) = delete;
  CWinApp& operator=(const CWinApp&) = delete;
  virtual ~CWinApp();

  const char16_t* AppName() const { return appName_; }
  virtual const AFX_MSGMAP* GetMessageMap() const;

protected:
  static const AFX_MSGMAP* GetThisMessageMap();

private:
  const char16_t* appName_;
};
