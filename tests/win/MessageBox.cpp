// Message boxes keep the look of common controls 6 although the process's own
// manifest no longer asks for them: the box's buttons come from comctl32 6
// where the exe carries the visual-styles manifest, and the box still shows,
// classic, where a module has none.
#include "Platform/Win/MessageBox.h"

#include <gtest/gtest.h>
#include <windows.h>

#include <functional>
#include <thread>

#include "Platform/Rtl/MessageLoop.h"
#include "Platform/Rtl/SysUtils.h"
#include "Platform/Win/Application.h"
#include "Platform/Win/WideText.h"
#include "tests/support/TarvekWindow.h"

namespace {

BOOL CALLBACK FindButton(HWND aChild, LPARAM aFound) {
  String name = WindowClassName(aChild);
  for (auto& c : name) c = static_cast<Char>(towlower(c));
  if (name.size() < 6 || name.compare(name.size() - 6, 6, u"button") != 0) return TRUE;
  *reinterpret_cast<HWND*>(aFound) = aChild;
  return FALSE;
}

// The lower-case file name of the module that holds the window procedure of
// aBox's first button: its class's, so the version of the control it is.
std::wstring ButtonModule(HWND aBox) {
  HWND button = nullptr;
  EnumChildWindows(aBox, FindButton, reinterpret_cast<LPARAM>(&button));
  if (!button) return L"(no button)";
  auto proc = reinterpret_cast<LPCWSTR>(GetClassLongPtrW(button, GCLP_WNDPROC));
  HMODULE module = nullptr;
  if (!GetModuleHandleExW(
          GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT, proc,
          &module))
    return L"(no module)";
  wchar_t path[MAX_PATH];
  DWORD length = GetModuleFileNameW(module, path, MAX_PATH);
  std::wstring file(path, length);
  file = file.substr(file.find_last_of(L'\\') + 1);
  for (auto& c : file) c = towlower(c);
  return file;
}

// Runs aShow on this thread while another thread reads the box it shows and
// dismisses it; the module of the box's button, or a note when none showed.
std::wstring ShownButtonModule(const std::function<void()>& aShow) {
  std::wstring module = L"(no box)";
  std::thread watcher([&] {
    HWND box = WaitForMessageBox(GetCurrentProcessId(), 10000);
    if (!box) return;
    module = ButtonModule(box);
    DismissMessageBox(box);
  });
  aShow();  // returns once the box is dismissed
  watcher.join();
  return module;
}

}  // namespace

TEST(MessageBox, BoxesOfTheProgramHaveCommonControls6AndTheRestOfTheProcessNone) {
  // Nothing in this process asked for common controls 6 but the boxes.
  EXPECT_EQ(GetModuleHandleW(L"comctl32.dll"), nullptr);
  TApplication app;
  app.Initialize();
  struct Case {
    const char* name;
    std::function<void()> show;
    bool styled;  // comctl32 6's button, or the system's classic one
  };
  const Case cases[] = {
      {"the application's box", [] { Application->ShowException(std::make_exception_ptr(Exception(u"A"))); },
       true},
      {"the box before an application object",
       [] { DefaultCallbackExceptionHandler(std::make_exception_ptr(Exception(u"B"))); }, true},
      {"a module without the manifest",
       [] { StyledMessageBox(GetModuleHandleW(L"kernel32.dll"), nullptr, L"C", L"Tarvek test", MB_OK); },
       false},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    std::wstring module = ShownButtonModule(k.show);
    ASSERT_EQ(module.find(L".dll"), module.size() - 4)
        << "no box or no button: " << StringToUtf8(FromWStr(module.c_str()));
    // The classic button's procedure is user32's under Wine 8 and ntdll's under
    // Wine 10: what matters is that it is not comctl32's.
    EXPECT_EQ(module == L"comctl32.dll", k.styled) << StringToUtf8(FromWStr(module.c_str()));
  }
  // The context was active for the box alone.
  ACTCTX_SECTION_KEYED_DATA data{};
  data.cbSize = sizeof data;
  EXPECT_FALSE(FindActCtxSectionStringW(0, nullptr, ACTIVATION_CONTEXT_SECTION_WINDOW_CLASS_REDIRECTION,
                                        L"Button", &data));
}
