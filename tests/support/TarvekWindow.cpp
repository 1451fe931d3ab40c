#include "tests/support/TarvekWindow.h"

namespace {

struct FindData {
  DWORD pid;
  const wchar_t* className;
  bool dialogs;  // message boxes are owned, so they are looked for apart
  std::vector<HWND> found;
};

BOOL CALLBACK CollectWindow(HWND aWnd, LPARAM aData) {
  auto* d = reinterpret_cast<FindData*>(aData);
  DWORD pid = 0;
  GetWindowThreadProcessId(aWnd, &pid);
  if (pid != d->pid || !IsWindowVisible(aWnd)) return TRUE;
  String cls = WindowClassName(aWnd);
  if (d->dialogs) {
    if (cls == u"#32770") d->found.push_back(aWnd);
  } else if (!GetWindow(aWnd, GW_OWNER) &&
             (!d->className || cls == reinterpret_cast<const Char*>(d->className))) {
    d->found.push_back(aWnd);
  }
  return TRUE;
}

// The first window a wait for one finds: null until one is there.
template <class Find>
HWND WaitForWindow(Find aFind, uint32_t aTimeoutMs) {
  HWND result = nullptr;
  WaitUntil(
      [&] {
        result = aFind();
        return result != nullptr;
      },
      aTimeoutMs);
  return result;
}

}  // namespace

HWND TopLevelWindowOf(uint32_t aPid, const wchar_t* aClassName) {
  FindData d{aPid, aClassName, false, {}};
  EnumWindows(CollectWindow, reinterpret_cast<LPARAM>(&d));
  return d.found.empty() ? nullptr : d.found.front();
}

HWND FindTopLevelWindow(uint32_t aPid, const wchar_t* aClassName, uint32_t aTimeoutMs) {
  return WaitForWindow([&] { return TopLevelWindowOf(aPid, aClassName); }, aTimeoutMs);
}

String WindowClassName(HWND aWnd) {
  wchar_t name[256];
  int n = GetClassNameW(aWnd, name, 256);
  return n > 0 ? String(reinterpret_cast<const Char*>(name), n) : String();
}

String WindowText(HWND aWnd) {
  const UINT kAnswerMs = 2000;        // a window that does not answer by then is hung
  const size_t kMostChars = 1 << 20;  // more than any window of ours shows
  // One message reads the text whole; asking for its length first would race
  // a change between the two. A text that fills the buffer may have been cut,
  // so it is read again with more room.
  for (size_t room = 4096;; room *= 2) {
    String text(room, u'\0');
    DWORD_PTR got = 0;
    if (!SendMessageTimeoutW(aWnd, WM_GETTEXT, room, reinterpret_cast<LPARAM>(text.data()), SMTO_ABORTIFHUNG,
                             kAnswerMs, &got))
      return String();
    if (got + 1 < room || room >= kMostChars) {
      text.resize(got);
      return text;
    }
  }
}

HWND FindChildWindow(HWND aParent, const wchar_t* aClassName) {
  return FindWindowExW(aParent, nullptr, aClassName, nullptr);
}

String StaticText(HWND aTop) {
  HWND label = FindChildWindow(aTop, L"STATIC");
  return label ? WindowText(label) : String();
}

std::optional<String> StatusText(uint32_t aPid) {
  HWND top = TopLevelWindowOf(aPid);
  HWND label = top ? FindChildWindow(top, L"STATIC") : nullptr;
  if (!label) return std::nullopt;
  return WindowText(label);
}

bool WaitForStaticText(HWND aTop, const String& aWant, uint32_t aTimeoutMs, String* aLast) {
  String last;
  bool ok = WaitUntil(
      [&] {
        last = StaticText(aTop);
        return last == aWant;
      },
      aTimeoutMs);
  if (aLast) *aLast = last;
  return ok;
}

int TahomaTextHeight(const String& aText, int aPixels, int aWidth, UINT aFormat) {
  HDC dc = GetDC(nullptr);
  HFONT font =
      CreateFontW(aPixels, 0, 0, 0, FW_NORMAL, FALSE, FALSE, FALSE, DEFAULT_CHARSET, OUT_DEFAULT_PRECIS,
                  CLIP_DEFAULT_PRECIS, DEFAULT_QUALITY, DEFAULT_PITCH, L"Tahoma");
  HGDIOBJ old = SelectObject(dc, font);
  RECT r{0, 0, aWidth, 0};
  DrawTextW(dc, reinterpret_cast<const wchar_t*>(aText.c_str()), static_cast<int>(aText.size()), &r,
            DT_CALCRECT | DT_CENTER | DT_WORDBREAK | DT_EXPANDTABS | aFormat);
  SelectObject(dc, old);
  DeleteObject(font);
  ReleaseDC(nullptr, dc);
  return r.bottom - r.top;
}

RECT ChildRect(HWND aParent, HWND aChild) {
  RECT r{};
  GetWindowRect(aChild, &r);
  MapWindowPoints(HWND_DESKTOP, aParent, reinterpret_cast<POINT*>(&r), 2);
  return r;
}

RECT ClientRectOnScreen(HWND aWnd) {
  RECT r{};
  GetClientRect(aWnd, &r);
  MapWindowPoints(aWnd, HWND_DESKTOP, reinterpret_cast<POINT*>(&r), 2);
  return r;
}

void PostCloseMessage(HWND aWnd) { PostMessageW(aWnd, WM_CLOSE, 0, 0); }

void PostAltF4(HWND aWnd) {
  // Repeat count 1, the key's scan code, and the context bit: Alt is down.
  LPARAM l = 1 | (static_cast<LPARAM>(MapVirtualKeyW(VK_F4, MAPVK_VK_TO_VSC)) << 16) | (1 << 29);
  PostMessageW(aWnd, WM_SYSKEYDOWN, VK_F4, l);
  // Previous state down, key being released: bits 30 and 31.
  PostMessageW(aWnd, WM_SYSKEYUP, VK_F4, static_cast<LPARAM>(static_cast<ULONG_PTR>(l) | 0xC0000000u));
}

void PostTaskbarClose(HWND aWnd) { PostMessageW(aWnd, WM_SYSCOMMAND, SC_CLOSE, 0); }

std::vector<HWND> MessageBoxesOf(uint32_t aPid) {
  FindData d{aPid, nullptr, true, {}};
  EnumWindows(CollectWindow, reinterpret_cast<LPARAM>(&d));
  return d.found;
}

// A box counts once it shows its message: under load it can be found visible
// before its texts are in place.
HWND WaitForMessageBox(uint32_t aPid, uint32_t aTimeoutMs) {
  return WaitForWindow(
      [&]() -> HWND {
        for (HWND box : MessageBoxesOf(aPid))
          if (!MessageBoxText(box).empty()) return box;
        return nullptr;
      },
      aTimeoutMs);
}

String MessageBoxText(HWND aBox) {
  HWND text = GetDlgItem(aBox, 0xFFFF);  // the message's static in a system message box
  return text ? WindowText(text) : String();
}

void DismissMessageBox(HWND aBox) { PostMessageW(aBox, WM_COMMAND, IDOK, 0); }
