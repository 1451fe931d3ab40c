#include "app/Strings.h"

#include "Platform/Rtl/SysUtils.h"
#include "Platform/Win/ResourceString.h"

String ResourceText(unsigned aId) { return LoadResourceString(aId); }

// The name is an argument of the format, never read as one: a "%" in it is text.
String UpdatingText() {
  const String name = LoadResourceString(IDS_PRODUCT_NAME);
  return Format(ResourceText(IDS_UPDATING), {name});
}
