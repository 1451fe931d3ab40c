/*
 * Finds the test program's folder and the temporary folder, makes names that do not clash, and
 * reads, writes and removes files there. TempFolder and FileInFolder build on these: each makes
 * its folder when constructed, keeps in fMade whether that worked, and removes it again when it
 * goes. FilledText serves the system calls that fill a buffer of unknown length.
 */
#include "tests/support/Paths.h"

#include <windows.h>

#include <algorithm>
#include <atomic>
#include <vector>

#include "Platform/Win/ExePath.h"
#include "Platform/Win/KernelHandle.h"
#include "Platform/Win/UniqueHandle.h"
#include "Platform/Win/WideText.h"

namespace {

// A text from a call that fills a buffer and, when the buffer is too small,
// either says how much it needs or fills it to the brim: asked again with more
// room until the text fits. Empty when the call fails.
template <class Fill>
String FilledText(Fill aFill) {
  std::vector<wchar_t> buffer(MAX_PATH + 1);
  for (;;) {
    DWORD n = aFill(buffer.data(), static_cast<DWORD>(buffer.size()));
    if (n == 0) return String();
    // A text that fits gives a count without its NUL, so below the size; a count equal to it or
    // above means too small.
    if (n < buffer.size()) return String(reinterpret_cast<const Char*>(buffer.data()), n);
    // Starting from 261, an answer of 400 gives max(401, 522), so 522. Doubling also moves on when
    // the call only reports a full buffer.
    buffer.resize(std::max<size_t>(n + 1, buffer.size() * 2));
  }
}

struct TFindHandleTraits {  // FindFirstFile reports failure as INVALID_HANDLE_VALUE
  using Type = HANDLE;
  static Type Invalid() noexcept { return INVALID_HANDLE_VALUE; }
  static void Close(Type aHandle) noexcept { FindClose(aHandle); }
};
using TFindHandle = TUniqueHandle<TFindHandleTraits>;

// aFolder and all it holds; what cannot be removed stays.
void RemoveFolderTree(const String& aFolder) {
  WIN32_FIND_DATAW found;
  TFindHandle find(FindFirstFileW(WStr(aFolder + u"\\*"), &found));
  for (bool more = find.Valid(); more; more = FindNextFileW(find.Get(), &found)) {
    String name = FromWStr(found.cFileName);
    // Following these two would lead back into this folder and out into its parent.
    if (name == u"." || name == u"..") continue;
    String path = aFolder;
    path += u"\\";
    path += name;
    if (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)
      RemoveFolderTree(path);
    else
      DeleteFileW(WStr(path));
  }
  // The open search still holds the folder, so it is ended before the folder is removed.
  find.Reset();
  RemoveDirectoryW(WStr(aFolder));
}

}  // namespace

String BinDir() {
  String exe = ExeFilePath();
  // The separator is cut off too: C:\t\a.exe gives C:\t, and BinPath puts one back.
  return exe.substr(0, exe.find_last_of(u"\\/"));
}

String BinPath(const String& aFileName) { return BinDir() + u"\\" + aFileName; }

String TempDir() {
  return FilledText([](wchar_t* aBuffer, DWORD aSize) { return GetTempPathW(aSize, aBuffer); });
}

String UniqueName(const String& aStem) {
  // Two calls can fall into the same tick; the counter keeps them apart within the process, and
  // the process id keeps processes running side by side apart.
  static std::atomic<int> counter{0};
  return aStem + u"-" + IntToStr(GetCurrentProcessId()) + u"-" + IntToStr(GetTickCount()) + u"-" +
         IntToStr(++counter);
}

// No separator is added, since GetTempPathW ends its path with a backslash.
String UniqueTempPath(const String& aStem) { return TempDir() + UniqueName(aStem) + u".txt"; }

std::optional<String> EnvironmentVariable(const String& aName) {
  // FilledText gives an empty text both for a missing and for an empty variable; this flag tells
  // the two apart.
  bool missing = false;
  String value = FilledText([&](wchar_t* aBuffer, DWORD aSize) {
    SetLastError(ERROR_SUCCESS);  // an empty value also gives 0
    DWORD n = GetEnvironmentVariableW(WStr(aName), aBuffer, aSize);
    missing = n == 0 && GetLastError() == ERROR_ENVVAR_NOT_FOUND;
    return n;
  });
  if (missing) return std::nullopt;
  return value;
}

bool FileExists(const String& aPath) { return GetFileAttributesW(WStr(aPath)) != INVALID_FILE_ATTRIBUTES; }

std::optional<std::string> ReadFileBytes(const String& aPath) {
  // Sharing everything lets a log be read while another process still has it open for writing.
  TFileHandle f(CreateFileW(WStr(aPath), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                            nullptr, OPEN_EXISTING, 0, nullptr));
  if (!f) return std::nullopt;
  std::string bytes;
  char buffer[65536];
  DWORD got = 0;
  while (ReadFile(f.Get(), buffer, sizeof buffer, &got, nullptr) && got > 0) bytes.append(buffer, got);
  // A read that fails midway ends the loop like the end of the file, so the bytes read so far are
  // returned.
  return bytes;
}

String ReadTextFile(const String& aPath) {
  return Utf8ToString(ReadFileBytes(aPath).value_or(std::string()));
}

bool WriteFileBytes(const String& aPath, std::string_view aBytes, IfExists aIfExists) {
  // CREATE_NEW refuses an existing file, while CREATE_ALWAYS empties it first. Nobody else can
  // open the file until the handle closes.
  TFileHandle f(CreateFileW(WStr(aPath), GENERIC_WRITE, 0, nullptr,
                            aIfExists == IfExists::Fail ? CREATE_NEW : CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL,
                            nullptr));
  if (!f) return false;
  DWORD written = 0;
  return WriteFile(f.Get(), aBytes.data(), static_cast<DWORD>(aBytes.size()), &written, nullptr) &&
         written == aBytes.size();
}

void DeleteFileIfAny(const String& aPath) { DeleteFileW(WStr(aPath)); }

// fMade is made from fPath, so fPath has to be declared first in the class.
TempFolder::TempFolder(const String& aStem)
    : fPath(TempDir() + UniqueName(aStem)), fMade(CreateDirectoryW(WStr(fPath), nullptr)) {}

TempFolder::~TempFolder() { RemoveFolderTree(fPath); }

FileInFolder::FileInFolder(const String& aFolder, const String& aSource, const String& aName)
    : fFolder(aFolder), fPath(aFolder + u"\\" + aName) {
  // A folder that already exists makes this fail, and then nothing is copied.
  fMade = CreateDirectoryW(WStr(fFolder), nullptr) && CopyFileW(WStr(aSource), WStr(fPath), TRUE);
}

FileInFolder::~FileInFolder() {
  // The file goes first, because RemoveDirectoryW removes only an empty folder.
  DeleteFileW(WStr(fPath));
  RemoveDirectoryW(WStr(fFolder));
}
