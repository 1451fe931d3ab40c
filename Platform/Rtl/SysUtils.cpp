/*
 * Expands format strings against tagged arguments and builds the exceptions that carry such text.
 * Format scans the string once, hands each specifier's argument to Digits or Text, then pads the
 * piece to its width. A bad specifier or a mismatched argument ends in EConvertError, so no
 * partial result is returned.
 */
#include "Platform/Rtl/SysUtils.h"

namespace {

// Joins the message by hand instead of calling Format, so reporting a bad format cannot fail on
// that same format.
[[noreturn]] void BadFormat(const String& fmt) {
  throw EConvertError(u"Format '" + fmt + u"' invalid or incompatible with argument");
}

String Digits(const TVarRec& a, Char type, int precision, const String& fmt) {
  uint64_t bits;
  bool is64;
  if (a.VType == TVarRec::vtInteger) {
    // Going through uint32_t stops sign extension: -1 under %u gives 4294967295, not a 64-bit
    // value.
    bits = static_cast<uint32_t>(a.VInteger);
    is64 = false;
  } else if (a.VType == TVarRec::vtInt64) {
    bits = static_cast<uint64_t>(a.VInt64);
    is64 = true;
  } else {
    BadFormat(fmt);
  }
  bool negative = false;
  uint64_t magnitude = bits;
  if (type == u'd') {
    int64_t v = is64 ? static_cast<int64_t>(bits) : static_cast<int32_t>(static_cast<uint32_t>(bits));
    negative = v < 0;
    // Negating in unsigned arithmetic keeps the lowest Int64 defined; its magnitude, 2^63, does
    // not fit int64_t.
    magnitude = negative ? 0 - static_cast<uint64_t>(v) : static_cast<uint64_t>(v);
  }
  String s;
  if (type == u'x') {
    s = UIntToHex(magnitude);
  } else {
    // The body runs once even for zero, which therefore gives "0" and not an empty text.
    do {
      s.insert(s.begin(), static_cast<Char>(u'0' + magnitude % 10));
      magnitude /= 10;
    } while (magnitude != 0);
  }
  while (static_cast<int>(s.size()) < precision) s.insert(s.begin(), u'0');
  // The sign goes on after the zero padding, so precision counts digits only: -5 under %.3d gives
  // "-005".
  if (negative) s.insert(s.begin(), u'-');
  return s;
}

String Text(const TVarRec& a, int precision, const String& fmt) {
  String s;
  switch (a.VType) {
    case TVarRec::vtUnicodeString:
      s = a.VUnicodeString ? *a.VUnicodeString : String();
      break;
    case TVarRec::vtPWideChar:
      s = a.VPWideChar ? String(a.VPWideChar) : String();
      break;
    case TVarRec::vtWideChar:
      s = String(1, a.VWideChar);
      break;
    case TVarRec::vtChar:
      // Widened through unsigned char, so a byte of 0x80 or more does not sign-extend.
      s = String(1, static_cast<Char>(static_cast<unsigned char>(a.VChar)));
      break;
    default:
      BadFormat(fmt);
  }
  if (precision >= 0 && static_cast<int>(s.size()) > precision) s.resize(precision);
  return s;
}

}  // namespace

String Format(const String& fmt, const TVarRec* args, size_t count) {
  String out;
  size_t next = 0;
  size_t i = 0;
  while (i < fmt.size()) {
    Char c = fmt[i++];
    if (c != u'%') {
      out.push_back(c);
      continue;
    }
    if (i < fmt.size() && fmt[i] == u'%') {
      out.push_back(u'%');
      ++i;
      continue;
    }
    // [index:] [-] [width] [.precision] type
    size_t start = i;
    int64_t number = -1;
    auto readNumber = [&]() {
      int64_t n = -1;
      while (i < fmt.size() && fmt[i] >= u'0' && fmt[i] <= u'9') {
        n = (n < 0 ? 0 : n * 10) + (fmt[i] - u'0');
        // The cap keeps n from overflowing and lets precision fit an int later.
        if (n > 100000) BadFormat(fmt);
        ++i;
      }
      return n;
    };
    // These digits may be an index or a width, and only a following colon tells. In "%5d" there is
    // none, so i goes back to start and 5 is read again as the width.
    number = readNumber();
    if (i < fmt.size() && fmt[i] == u':') {
      if (number < 0) number = 0;
      // Later specifiers carry on from here: "%1:s %s" takes arguments 1 and 2.
      next = static_cast<size_t>(number);
      ++i;
    } else {
      i = start;
    }
    bool left = false;
    if (i < fmt.size() && fmt[i] == u'-') {
      left = true;
      ++i;
    }
    int64_t width = readNumber();
    int64_t precision = -1;
    if (i < fmt.size() && fmt[i] == u'.') {
      ++i;
      precision = readNumber();
      if (precision < 0) precision = 0;
    }
    if (i >= fmt.size()) BadFormat(fmt);
    Char type = fmt[i++];
    if (type >= u'A' && type <= u'Z') type = static_cast<Char>(type - u'A' + u'a');
    // Also catches an explicit index past the end, before args is read.
    if (next >= count) BadFormat(fmt);
    const TVarRec& a = args[next++];
    String piece;
    switch (type) {
      case u'd':
      case u'u':
      case u'x':
        piece = Digits(a, type, static_cast<int>(precision), fmt);
        break;
      case u's':
        piece = Text(a, static_cast<int>(precision), fmt);
        break;
      default:
        BadFormat(fmt);
    }
    if (width > static_cast<int64_t>(piece.size())) {
      String pad(static_cast<size_t>(width) - piece.size(), u' ');
      if (left)
        piece += pad;
      else
        piece.insert(0, pad);
    }
    out += piece;
  }
  return out;
}

Exception::Exception(const String& aMessage) : fMessage(aMessage), fWhat(StringToUtf8(aMessage)) {}

Exception::Exception(const String& aFormat, std::initializer_list<TVarRec> aArgs)
    : Exception(Format(aFormat, aArgs)) {}

Exception::~Exception() = default;

void AssertionFailed(const String& aMessage, const String& aUnit, int aLine) {
  // The message is passed as an argument, not as the format, so percent signs in it stay literal.
  String text = aMessage.empty() ? String(u"Assertion failure") : aMessage;
  throw EAssertionFailed(Format(u"%s (%s, line %d)", {text, aUnit, aLine}));
}
