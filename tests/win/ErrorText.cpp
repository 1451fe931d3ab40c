// The system's texts for Win32 error codes, and the two error forms built on
// them: EWinErr's text kept as the system wrote it, EOSError's on one line.
#include <gtest/gtest.h>
#include <windows.h>

#include <optional>
#include <vector>

#include "InHouse/Routines/WinPas.Windows.h"
#include "Platform/Win/OSError.h"

namespace {

// The system's text for ERROR_ACCESS_DENIED, asked for with a buffer of aUnits units.
std::optional<String> DeniedTextWithin(size_t aUnits) {
  std::vector<wchar_t> buffer(aUnits);
  return SystemErrorText(ERROR_ACCESS_DENIED, buffer);
}

}  // namespace

TEST(SystemErrorText, TheTextIsKeptAsWrittenAndOneThatDoesNotFitIsNone) {
  wchar_t buffer[512];
  std::optional<String> denied = SystemErrorText(ERROR_ACCESS_DENIED, buffer);
  ASSERT_TRUE(denied.has_value());
  ASSERT_GE(denied->size(), 2u);
  EXPECT_EQ(denied->substr(denied->size() - 2), u"\r\n") << "the closing line break stays";
  EXPECT_EQ(DeniedTextWithin(denied->size() + 1), denied) << "the text and its NUL fill the buffer";
  EXPECT_EQ(DeniedTextWithin(denied->size()), std::nullopt) << "one unit short: no cut text";
  EXPECT_EQ(SystemErrorText(0xDEADBEEFu, buffer), std::nullopt) << "no system text for the code";
}

// One system text, two forms: as written after EWinErr's, on one line after
// EOSError's; the codes as each form writes them.
TEST(SystemErrorText, BothErrorFormsStandOnTheSameText) {
  for (uint32_t code : {ERROR_FILE_NOT_FOUND, ERROR_ACCESS_DENIED, ERROR_CLASS_DOES_NOT_EXIST}) {
    SCOPED_TRACE(code);
    wchar_t buffer[512];
    std::optional<String> text = SystemErrorText(code, buffer);
    ASSERT_TRUE(text.has_value());
    EXPECT_EQ(WinErrorText(static_cast<int32_t>(code)), *text);
    String oneLine = *text;
    while (!oneLine.empty() && (oneLine.back() == u'\r' || oneLine.back() == u'\n')) oneLine.pop_back();
    EXPECT_EQ(OSErrorMessage(code), u"OS error " + IntToStr(code) + u": " + oneLine);
  }
  EXPECT_EQ(OSErrorMessage(0xDEADBEEFu), u"OS error 3735928559") << "no text: the unsigned code alone";
  EXPECT_EQ(WinErrorText(static_cast<int32_t>(0xDEADBEEFu)), u"System error -559038737");
}
