/*
 * Turns type kinds and mangled C++ type names into readable text.
 */
#include "Platform/Rtl/TypeInfo.h"

#include <cxxabi.h>

#include <cstdlib>
#include <memory>

String TypeKindName(TTypeKind aKind) {
  static const char16_t* const names[] = {
      u"tkUnknown",   u"tkInteger", u"tkChar",     u"tkEnumeration", u"tkFloat",   u"tkString",   u"tkSet",
      u"tkClass",     u"tkMethod",  u"tkWChar",    u"tkLString",     u"tkWString", u"tkArray",    u"tkRecord",
      u"tkInterface", u"tkInt64",   u"tkDynArray", u"tkUString",     u"tkPointer", u"tkProcedure"};
  // The table follows the order of TTypeKind; a value past its end is shown as a number.
  if (aKind < sizeof(names) / sizeof(names[0])) return names[aKind];
  return IntToStr(aKind);
}

String TypeInfoDetail::Demangle(const char* aName) {
  int status = 0;
  // __cxa_demangle allocates its result with malloc, hence std::free as the deleter.
  std::unique_ptr<char, void (*)(void*)> plain(abi::__cxa_demangle(aName, nullptr, nullptr, &status),
                                               std::free);
  return Utf8ToString(status == 0 && plain ? plain.get() : aName);
}
