/*
 * Writes a .lnk file through the shell's own link object, which takes the target and arguments by
 * one interface and is saved by another.
 */
#include "tests/support/Shortcut.h"

// shlobj.h needs windows.h before it.
// clang-format off
#include <windows.h>
#include <shlobj.h>
// clang-format on

#include "Platform/Win/WideText.h"

namespace {

// Releases a COM object on every way out.
template <class T>
struct TComRef {
  T* p = nullptr;
  TComRef() = default;
  TComRef(const TComRef&) = delete;
  TComRef& operator=(const TComRef&) = delete;
  ~TComRef() {
    if (p) p->Release();
  }
};

}  // namespace

bool MakeShortcut(const String& aLinkPath, const String& aTarget, const String& aArguments) {
  HRESULT com = CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
  bool ok = false;
  {
    // This block releases both interfaces before CoUninitialize, which may unload the code behind
    // them.
    TComRef<IShellLinkW> link;
    TComRef<IPersistFile> file;
    ok = SUCCEEDED(CoCreateInstance(CLSID_ShellLink, nullptr, CLSCTX_INPROC_SERVER, IID_IShellLinkW,
                                    reinterpret_cast<void**>(&link.p))) &&
         SUCCEEDED(link.p->SetPath(WStr(aTarget))) && SUCCEEDED(link.p->SetArguments(WStr(aArguments))) &&
         SUCCEEDED(link.p->QueryInterface(IID_IPersistFile, reinterpret_cast<void**>(&file.p))) &&
         SUCCEEDED(file.p->Save(WStr(aLinkPath), TRUE));
  }
  // Only a successful CoInitializeEx, S_FALSE included, is paired; one refused because the thread
  // has another COM mode must not be.
  if (SUCCEEDED(com)) CoUninitialize();
  return ok;
}
