#include "Platform/Win/Application.h"

#include <utility>

#include "Platform/Rtl/MessageLoop.h"
#include "Platform/Rtl/SysUtils.h"
#include "Platform/Win/ExePath.h"
#include "Platform/Win/MessageBox.h"
#include "Platform/Win/OSError.h"
#include "Platform/Win/SystemFunction.h"
#include "Platform/Win/WideText.h"

TApplication* Application = nullptr;

namespace {

void AppExceptionHandler(std::exception_ptr aError) {
  if (Application) Application->ShowException(std::move(aError));
}

}  // namespace

TApplication::TApplication() : TComponent(nullptr) {
  Application = this;
  fTitle = ExeFileName();
  size_t dot = fTitle.find_last_of(u'.');
  // "tool.v2.exe" becomes "tool.v2"; a name whose only dot comes first stays whole.
  if (dot != String::npos && dot > 0) fTitle.resize(dot);
}

TApplication::~TApplication() {
  // Newest first, so the main form, whose window may own the others' windows, goes last. The
  // application's window follows after the loop, because destroying an owner destroys the windows
  // it owns.
  for (auto it = fForms.rbegin(); it != fForms.rend(); ++it) delete *it;
  fForms.clear();
  fMainForm = nullptr;
  if (fPreviousHandler) SetCallbackExceptionHandler(fPreviousHandler);
  fHandle.Reset();
  if (Application == this) Application = nullptr;
}

void TApplication::Initialize() {
  if (!fPreviousHandler) fPreviousHandler = SetCallbackExceptionHandler(AppExceptionHandler);
}

void TApplication::Run() {
  if (fMainForm) fMainForm->Show();
  fRunning = true;
  MSG msg;
  for (;;) {
    BOOL got = GetMessageW(&msg, nullptr, 0, 0);
    // GetMessageW returns -1 on failure, which a plain truth test would take for a message.
    if (got == 0 || got == -1) break;
    TranslateMessage(&msg);
    DispatchMessageW(&msg);
  }
  fRunning = false;
}

// The quit request goes to the calling thread's queue, so this works only on the thread that is in
// Run.
void TApplication::Terminate() { PostQuitMessage(0); }

String TApplication::ExeName() { return ExeFilePath(); }

HWND TApplication::Handle() {
  if (!fHandle) {
    HINSTANCE instance = GetModuleHandleW(nullptr);
    WNDCLASSEXW wc{};
    wc.cbSize = sizeof wc;
    // user32's own procedure: the name alone is a stub of this program's
    // (user32 loads on first use), which every message would pass through.
    static const auto defWindowProc = User32Function<WNDPROC>("DefWindowProcW");
    wc.lpfnWndProc = defWindowProc;
    wc.hInstance = instance;
    wc.lpszClassName = L"TApplication";
    if (!RegisterClassExW(&wc)) {
      DWORD code = GetLastError();
      // A class left registered by an earlier call serves as well.
      if (code != ERROR_CLASS_ALREADY_EXISTS) RaiseOSError(code);
    }
    HWND h = CreateWindowExW(0, L"TApplication", WStr(fTitle), WS_POPUP, 0, 0, 0, 0, nullptr, nullptr,
                             instance, nullptr);
    if (!h) RaiseLastOSError();
    fHandle.Reset(h);
  }
  return fHandle.Get();
}

void TApplication::ShowException(std::exception_ptr aError) {
  String text = u"An unexpected error occurred.";
  try {
    std::rethrow_exception(std::move(aError));
  } catch (const Exception& e) {
    text = e.Message();
  } catch (const std::exception& e) {
    text = Utf8ToString(e.what());
  } catch (...) {
  }
  HWND owner = fMainForm && fMainForm->HandleAllocated() ? fMainForm->Handle() : nullptr;
  StyledMessageBox(owner, WStr(text), WStr(fTitle), MB_OK | MB_ICONSTOP);
}
