#pragma once
// Colours and the font of the window classes.
#include <windows.h>

#include <cstdint>
#include <functional>

#include "Platform/Rtl/String.h"
#include "Platform/Win/Handles.h"

// An RGB value, or a system colour: clSystemColor plus the COLOR_ index.
using TColor = int32_t;
constexpr TColor clSystemColor = static_cast<TColor>(0xFF000000u);
constexpr TColor clBtnFace = clSystemColor | COLOR_BTNFACE;
constexpr TColor clWindowText = clSystemColor | COLOR_WINDOWTEXT;
COLORREF ColorToRGB(TColor aColor);

enum TFontStyle : uint8_t { fsBold = 1, fsItalic = 2, fsUnderline = 4, fsStrikeOut = 8 };
using TFontStyles = uint8_t;

class TFont {
 public:
  TFont() = default;
  TFont(const TFont&) = delete;
  TFont& operator=(const TFont&) = delete;
  void Assign(const TFont& aSource);

  const String& Name() const { return fName; }
  void SetName(const String& aName);
  // Pixels at 96 dpi; negative is the character height, as in LOGFONT.
  int Height() const { return fHeight; }
  void SetHeight(int aHeight);
  int Size() const;  // points
  void SetSize(int aSize);
  void SetCharset(BYTE aCharset);
  TColor Color() const { return fColor; }
  void SetColor(TColor aColor);
  void SetStyle(TFontStyles aStyle);

  // The font object for aDpi; kept until the font or the dpi changes.
  HFONT Handle(UINT aDpi);
  std::function<void()> OnChange;

 private:
  void Changed();

  String fName = u"Tahoma";
  int fHeight = -11;
  BYTE fCharset = DEFAULT_CHARSET;
  TColor fColor = clWindowText;
  TFontStyles fStyle = 0;
  TFontHandle fHandle;
  UINT fHandleDpi = 0;
};
