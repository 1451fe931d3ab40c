#include "app/Strings.h"

#include "Platform/Rtl/SysUtils.h"
#include "Platform/Win/ResourceString.h"

String ResourceText(unsigned aId) { return LoadResourceString(aId); }

namespace {

// The name is an argument of the format, never read as one: a "%" in it is text.
String WithProductName(unsigned aId) {
  const String name = LoadResourceString(IDS_PRODUCT_NAME);
  return Format(ResourceText(aId), {name});
}

}  // namespace

String UpdatingText() { return WithProductName(IDS_UPDATING); }

String TitleText() { return WithProductName(IDS_TITLE); }
