/*
 * Runs a DDE server on a thread of its own and registers a file type whose open verb talks to such
 * a server. The constructor starts Run and waits for fReady; from then on requests reach ServeOpen
 * through that thread's message loop, and tServer leads from the callback to the object. The
 * destructor first frees a held request, then posts WM_QUIT, then joins.
 */
#include "tests/support/Dde.h"

#include <windows.h>
// after windows.h, which it needs
#include <ddeml.h>

#include "Platform/Win/WideText.h"
#include "tests/support/CommandLine.h"
#include "tests/support/Paths.h"
#include "tests/support/Wait.h"

namespace {

std::atomic<int> gExecutes{0};
// The callback has no place for its server: each server has a thread of its own.
thread_local DdeOpenServer* tServer = nullptr;
// A held answer that the test never lets go still comes in the end.
constexpr DWORD kLongestHoldMs = 60000;

HDDEDATA CALLBACK ServeOpen(UINT aType, UINT, HCONV, HSZ, HSZ, HDDEDATA, ULONG_PTR, ULONG_PTR) {
  switch (aType) {
    case XTYP_CONNECT:
      return reinterpret_cast<HDDEDATA>(TRUE);
    case XTYP_EXECUTE:
      ++gExecutes;
      if (tServer) tServer->Execute();
      // Returned only after Execute, so a held request keeps its sender waiting for the
      // acknowledgement.
      return reinterpret_cast<HDDEDATA>(DDE_FACK);
  }
  return nullptr;
}

bool SetClassesValue(const String& aKey, const String& aValue) {
  HKEY key = nullptr;
  if (RegCreateKeyExW(HKEY_CLASSES_ROOT, WStr(aKey), 0, nullptr, 0, KEY_SET_VALUE, nullptr, &key, nullptr) !=
      ERROR_SUCCESS)
    return false;
  // The size is in bytes and counts the closing NUL: the value System is 7 units, so 14 bytes.
  LSTATUS r = RegSetValueExW(key, nullptr, 0, REG_SZ, reinterpret_cast<const BYTE*>(aValue.c_str()),
                             static_cast<DWORD>(aValue.size() + 1) * DWORD{sizeof(Char)});
  RegCloseKey(key);
  return r == ERROR_SUCCESS;
}

}  // namespace

DdeOpenServer::DdeOpenServer(const String& aService, uint32_t aReadyMs, DdeAnswer aAnswer)
    : fService(aService), fAnswer(aAnswer), fLetGo(CreateEventW(nullptr, TRUE, FALSE, nullptr)) {
  fThread = std::thread([this] { Run(); });
  WaitUntil([this] { return fReady.load(); }, aReadyMs);
}

DdeOpenServer::~DdeOpenServer() {
  LetGo();  // a held callback would keep the thread from its message loop
  if (fThreadId) PostThreadMessageW(fThreadId, WM_QUIT, 0, 0);
  fThread.join();
}

int DdeOpenServer::Executes() { return gExecutes.load(); }

// The event is manual-reset and nothing resets it, so a single call is enough for later requests
// too.
void DdeOpenServer::LetGo() const { SetEvent(fLetGo.Get()); }

void DdeOpenServer::Execute() {
  ++fOwnExecutes;
  if (fAnswer == DdeAnswer::WhenLetGo) WaitForSingleObject(fLetGo.Get(), kLongestHoldMs);
}

void DdeOpenServer::Run() {
  tServer = this;
  DWORD inst = 0;
  if (DdeInitializeW(&inst, ServeOpen, APPCLASS_STANDARD | CBF_SKIP_ALLNOTIFICATIONS, 0) != DMLERR_NO_ERROR) {
    // A failed start also counts as ready, or the constructor would wait out all of aReadyMs.
    // fThreadId stays 0, so the destructor posts nothing and only joins.
    fReady = true;
    return;
  }
  HSZ service = DdeCreateStringHandleW(inst, WStr(fService), CP_WINUNICODE);
  fRegistered = DdeNameService(inst, service, nullptr, DNS_REGISTER) != nullptr;
  fThreadId = GetCurrentThreadId();
  fReady = true;
  MSG msg;
  while (GetMessageW(&msg, nullptr, 0, 0) > 0) DispatchMessageW(&msg);
  DdeNameService(inst, service, nullptr, DNS_UNREGISTER);
  DdeFreeStringHandle(inst, service);
  DdeUninitialize(inst);
}

// substr(1) drops the dot: .abc gives the key TarvekTestabc.
DdeFileType::DdeFileType(const String& aExtension, const String& aService, const String& aFallbackLog)
    : fExtension(aExtension), fProgId(u"TarvekTest" + aExtension.substr(1)) {
  // The first failure ends the chain and leaves fOk false; the destructor tries to remove both
  // keys either way.
  fOk = SetClassesValue(fExtension, fProgId) && SetClassesValue(Open(), String()) &&
        SetClassesValue(Open() + u"\\command",
                        Quoted(BinPath(u"FakeSetup.exe")) + u" --log " + Quoted(aFallbackLog) + u" \"%1\"") &&
        SetClassesValue(Open() + u"\\ddeexec", u"[open(\"%1\")]") &&
        SetClassesValue(Open() + u"\\ddeexec\\application", aService) &&
        SetClassesValue(Open() + u"\\ddeexec\\topic", u"System");
}

DdeFileType::~DdeFileType() {
  RegDeleteTreeW(HKEY_CLASSES_ROOT, WStr(fExtension));
  RegDeleteTreeW(HKEY_CLASSES_ROOT, WStr(fProgId));
}
