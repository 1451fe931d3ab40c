#pragma once
// The exception family and text formatting of the run-time library.
#include <cstddef>
#include <cstdint>
#include <exception>
#include <initializer_list>
#include <string>
#include <type_traits>

#include "Platform/Rtl/String.h"

// A tagged argument: a type tag and a value held in place. Values that the
// tag says live elsewhere (texts) are held by pointer and must outlive the call.
struct TVarRec {
  enum TVType : uint8_t {
    vtInteger = 0,
    vtBoolean = 1,
    vtChar = 2,
    vtPointer = 5,
    vtWideChar = 9,
    vtPWideChar = 10,
    vtInt64 = 16,
    vtUnicodeString = 17,
  };
  TVType VType = vtPointer;
  union {
    int32_t VInteger;
    bool VBoolean;
    char VChar;
    char16_t VWideChar;
    void* VPointer;
    const char16_t* VPWideChar;
    const String* VUnicodeString;
    int64_t VInt64;
  };

  TVarRec() : VInt64(0) {}
  // Integers of 32 bits or less are vtInteger, wider ones vtInt64.
  template <class I, std::enable_if_t<std::is_integral_v<I> && !std::is_same_v<I, bool> &&
                                          !std::is_same_v<I, char> && !std::is_same_v<I, char16_t>,
                                      int> = 0>
  TVarRec(I v) : VInt64(0) {
    if constexpr (sizeof(I) <= 4) {
      VType = vtInteger;
      VInteger = static_cast<int32_t>(v);
    } else {
      VType = vtInt64;
      VInt64 = static_cast<int64_t>(v);
    }
  }
  TVarRec(bool v) : VType(vtBoolean), VInt64(0) { VBoolean = v; }
  TVarRec(char v) : VType(vtChar), VInt64(0) { VChar = v; }
  TVarRec(char16_t v) : VType(vtWideChar), VInt64(0) { VWideChar = v; }
  TVarRec(const String& v) : VType(vtUnicodeString), VInt64(0) { VUnicodeString = &v; }
  TVarRec(const char16_t* v) : VType(vtPWideChar), VInt64(0) { VPWideChar = v; }
  TVarRec(void* v) : VType(vtPointer), VInt64(0) { VPointer = v; }
  TVarRec(String&&) = delete;  // would dangle
};

// Delphi-style formatting: %d %u %x %s, an optional "index:" before the type
// ("%1:s"), "-" for left alignment, width and precision; "%%" is a percent
// sign. %x shows the argument's bits: 32 for an integer, 64 for Int64.
String Format(const String& fmt, const TVarRec* args, size_t count);
inline String Format(const String& fmt, std::initializer_list<TVarRec> args) {
  return Format(fmt, args.begin(), args.size());
}

class Exception : public std::exception {
 public:
  explicit Exception(const String& aMessage);
  Exception(const String& aFormat, std::initializer_list<TVarRec> aArgs);
  ~Exception() override;
  const String& Message() const { return fMessage; }
  const char* what() const noexcept override { return fWhat.c_str(); }

 private:
  String fMessage;
  std::string fWhat;
};

// The operating-system error of the platform classes.
class EOSError : public Exception {
 public:
  EOSError(const String& aMessage, uint32_t aErrorCode) : Exception(aMessage), fErrorCode(aErrorCode) {}
  uint32_t ErrorCode() const { return fErrorCode; }

 private:
  uint32_t fErrorCode;
};

class EAssertionFailed : public Exception {
 public:
  using Exception::Exception;
};

class ERangeError : public Exception {
 public:
  ERangeError() : Exception(u"Range check error") {}
  using Exception::Exception;
};

// Raised in place of std::bad_alloc, which no handler of Exception would see.
class EOutOfMemory : public Exception {
 public:
  EOutOfMemory() : Exception(u"Out of memory") {}
};

class EListError : public Exception {
 public:
  using Exception::Exception;
};

class EConvertError : public Exception {
 public:
  using Exception::Exception;
};

class EArgumentException : public Exception {
 public:
  using Exception::Exception;
};

// A failed precondition: "<text> (<unit path>, line <n>)", with
// "Assertion failure" when no text is given.
[[noreturn]] void AssertionFailed(const String& aMessage, const String& aUnit, int aLine);
inline void Assert(bool aCondition, const String& aUnit, int aLine, const String& aMessage = String()) {
  if (!aCondition) AssertionFailed(aMessage, aUnit, aLine);
}

[[noreturn]] inline void RaiseDuplicates() { throw EListError(u"Duplicates not allowed"); }
