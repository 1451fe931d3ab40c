/*
 * Lists the DLLs an executable imports from its raw bytes, without loading it. ReadPeImports puts
 * the file into an Image, Parse checks the headers and collects the sections, and Walk then
 * follows each import directory record by record. Parse has to run first, since turning addresses
 * into file offsets needs the sections. Each step returns an error text, empty for success, and
 * the first error skips the steps after it; names found until then stay in the result.
 */
#include "bench/wine/PeImports.h"

#include <windows.h>

#include <algorithm>
#include <cstring>
#include <iterator>
#include <optional>
#include <vector>

#include "tests/support/Paths.h"

namespace {

std::string Lower(std::string s) {
  for (auto& c : s)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return s;
}

class Image {
 public:
  explicit Image(std::string aBytes) : fBytes(std::move(aBytes)) {}

  template <class T>
  const T* At(size_t aOffset) const {
    // Subtracting avoids the overflow that aOffset + sizeof(T) could have: in 100 bytes, a DWORD
    // at 98 has 100 - 98 = 2 bytes left, fewer than 4, and gives null.
    if (aOffset > fBytes.size() || fBytes.size() - aOffset < sizeof(T)) return nullptr;
    return reinterpret_cast<const T*>(fBytes.data() + aOffset);
  }

  // The file offset of a relative virtual address, through the section table.
  bool Offset(DWORD aRva, size_t* aOffset) const {
    for (const auto* s : fSections) {
      DWORD size = std::max(s->Misc.VirtualSize, s->SizeOfRawData);
      // With a section at address 0x2000 and file offset 0x800, for example, address 0x2010 gives
      // 0x800 + 0x10 = 0x810.
      if (aRva >= s->VirtualAddress && aRva - s->VirtualAddress < size) {
        *aOffset = static_cast<size_t>(s->PointerToRawData) + (aRva - s->VirtualAddress);
        // The address range can be longer than the data in the file, so the result is checked
        // against the end.
        return *aOffset < fBytes.size();
      }
    }
    return false;
  }

  bool Name(DWORD aRva, std::string* aName) const {
    size_t off = 0;
    if (!Offset(aRva, &off)) return false;
    const char* p = fBytes.data() + off;
    size_t max = fBytes.size() - off;
    size_t n = strnlen(p, max);
    // No terminator was found before the end of the file, so the name is cut off.
    if (n == max) return false;
    aName->assign(p, n);
    return true;
  }

  std::string Parse(const IMAGE_DATA_DIRECTORY** aImports, const IMAGE_DATA_DIRECTORY** aDelayed) {
    const auto* dos = At<IMAGE_DOS_HEADER>(0);
    if (!dos || dos->e_magic != IMAGE_DOS_SIGNATURE) return "not an executable";
    // A negative e_lfanew turns into a huge offset, which At refuses.
    size_t nt = static_cast<size_t>(dos->e_lfanew);
    const auto* sig = At<DWORD>(nt);
    const auto* file = At<IMAGE_FILE_HEADER>(nt + sizeof(DWORD));
    if (!sig || *sig != IMAGE_NT_SIGNATURE || !file) return "no PE header";
    size_t optional = nt + sizeof(DWORD) + sizeof(IMAGE_FILE_HEADER);
    const auto* magic = At<WORD>(optional);
    if (!magic) return "no optional header";
    const IMAGE_DATA_DIRECTORY* dirs = nullptr;
    DWORD count = 0;
    if (*magic == IMAGE_NT_OPTIONAL_HDR32_MAGIC) {
      const auto* h = At<IMAGE_OPTIONAL_HEADER32>(optional);
      if (!h) return "short optional header";
      dirs = h->DataDirectory;
      count = h->NumberOfRvaAndSizes;
    } else if (*magic == IMAGE_NT_OPTIONAL_HDR64_MAGIC) {
      const auto* h = At<IMAGE_OPTIONAL_HEADER64>(optional);
      if (!h) return "short optional header";
      dirs = h->DataDirectory;
      count = h->NumberOfRvaAndSizes;
    } else {
      return "unknown optional header";
    }
    // The header's own size field places the section table, because the length of the optional
    // header varies.
    size_t sections = optional + file->SizeOfOptionalHeader;
    for (WORD i = 0; i < file->NumberOfSections; ++i) {
      const auto* s = At<IMAGE_SECTION_HEADER>(sections + i * sizeof(IMAGE_SECTION_HEADER));
      if (!s) return "short section table";
      fSections.push_back(s);
    }
    *aImports = count > IMAGE_DIRECTORY_ENTRY_IMPORT ? &dirs[IMAGE_DIRECTORY_ENTRY_IMPORT] : nullptr;
    *aDelayed =
        count > IMAGE_DIRECTORY_ENTRY_DELAY_IMPORT ? &dirs[IMAGE_DIRECTORY_ENTRY_DELAY_IMPORT] : nullptr;
    return {};
  }

 private:
  // fSections and the directory pointers that Parse hands out point into these bytes, so the Image
  // must outlive their use and fBytes must not change after Parse.
  std::string fBytes;
  std::vector<const IMAGE_SECTION_HEADER*> fSections;
};

// Both directories are arrays of records that end with an all-zero one; the
// DLL name's address sits at a fixed place in each record.
template <class Record>
std::string Walk(const Image& aImage, const IMAGE_DATA_DIRECTORY* aDir, DWORD Record::*aNameField,
                 std::vector<std::string>* aOut) {
  // No directory is a normal case and not an error: the program imports nothing this way.
  if (!aDir || aDir->VirtualAddress == 0) return {};
  size_t off = 0;
  if (!aImage.Offset(aDir->VirtualAddress, &off)) return "import directory outside the file";
  static const Record kZero{};
  for (;; off += sizeof(Record)) {
    const auto* r = aImage.At<Record>(off);
    if (!r) return "import directory runs past the end of the file";
    if (std::memcmp(r, &kZero, sizeof(Record)) == 0) return {};
    std::string name;
    if (!aImage.Name(r->*aNameField, &name)) return "import name outside the file";
    aOut->push_back(name);
  }
}

}  // namespace

PeImports ReadPeImports(const String& aPath) {
  PeImports result;
  std::optional<std::string> bytes = ReadFileBytes(aPath);
  if (!bytes) {
    result.error = "cannot open the file";
    return result;
  }

  Image image(std::move(*bytes));
  const IMAGE_DATA_DIRECTORY* imports = nullptr;
  const IMAGE_DATA_DIRECTORY* delayed = nullptr;
  result.error = image.Parse(&imports, &delayed);
  // The member pointer tells Walk which field of the record holds the address of the name.
  if (result.error.empty()) result.error = Walk(image, imports, &IMAGE_IMPORT_DESCRIPTOR::Name, &result.dlls);
  if (result.error.empty())
    result.error = Walk(image, delayed, &IMAGE_DELAYLOAD_DESCRIPTOR::DllNameRVA, &result.delayedDlls);
  return result;
}

bool IsSystemDll(const std::string& aName) {
  static const char* const kSystem[] = {"kernel32.dll", "user32.dll",   "gdi32.dll",
                                        "shell32.dll",  "advapi32.dll", "comctl32.dll",
                                        "ole32.dll",    "msvcrt.dll",   "psapi.dll"};
  std::string n = Lower(aName);
  // With start position 0, rfind matches only at the beginning of the name.
  if (n.rfind("api-ms-win-", 0) == 0) return true;
  return std::any_of(std::begin(kSystem), std::end(kSystem), [&](const char* s) { return n == s; });
}
