#pragma once
// The message of the Exception that f raises, for tables of error cases.
#include <functional>

#include "Platform/Rtl/SysUtils.h"

inline String MessageOf(const std::function<void()>& f) {
  try {
    f();
  } catch (const Exception& e) {
    return e.Message();
  }
  return u"(nothing raised)";
}
