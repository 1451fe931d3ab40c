#pragma once
// Files and names for suites, helpers and benchmarks: paths beside the running
// program and in the temporary folder, of any length, and names that no other
// test, round or run uses.
#include <optional>
#include <string>
#include <string_view>

#include "Platform/Rtl/String.h"

// The folder of the running program; helpers and Tarvek.exe are built beside it.
String BinDir();
String BinPath(const String& aFileName);
// The temporary folder, with its closing backslash.
String TempDir();
// A name no other test, round or run uses, for mutexes, events and window messages.
String UniqueName(const String& aStem);
// A file in the temporary folder that no other test uses (ending in ".txt").
String UniqueTempPath(const String& aStem);
// The variable's value; none when it is not set.
std::optional<String> EnvironmentVariable(const String& aName);

bool FileExists(const String& aPath);
// The whole file, read while others may still write it; none when it cannot be opened.
std::optional<std::string> ReadFileBytes(const String& aPath);
// The file's UTF-8 text as UTF-16; empty when it cannot be read.
String ReadTextFile(const String& aPath);
enum class IfExists { Fail, Replace };
// Writes aBytes as the whole file; false when the file could not be made or written.
bool WriteFileBytes(const String& aPath, std::string_view aBytes, IfExists aIfExists);
void DeleteFileIfAny(const String& aPath);

// A fresh folder in the temporary folder, removed with all it holds when this
// goes (if it is still there).
class TempFolder {
 public:
  explicit TempFolder(const String& aStem);
  ~TempFolder();
  TempFolder(const TempFolder&) = delete;
  TempFolder& operator=(const TempFolder&) = delete;
  bool Made() const { return fMade; }
  const String& Path() const { return fPath; }

 private:
  String fPath;
  bool fMade;
};

// A folder made for a test, with a copy of a file in it under aName; both
// removed when this goes.
class FileInFolder {
 public:
  FileInFolder(const String& aFolder, const String& aSource, const String& aName);
  ~FileInFolder();
  FileInFolder(const FileInFolder&) = delete;
  FileInFolder& operator=(const FileInFolder&) = delete;
  // False when the folder or the copy could not be made.
  bool Made() const { return fMade; }
  const String& Path() const { return fPath; }

 private:
  String fFolder, fPath;
  bool fMade = false;
};
