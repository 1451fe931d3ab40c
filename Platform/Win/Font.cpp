/*
 * Holds a font's description and turns it into a GDI font on demand. Each setter ignores an equal
 * value; a real change drops the cached font and calls OnChange, through which the owner can fetch
 * a new one.
 */
#include "Platform/Win/Font.h"

#include <algorithm>

#include "Platform/Win/Dpi.h"

COLORREF ColorToRGB(TColor aColor) {
  // clBtnFace carries 15 in its low byte, so GetSysColor(15) answers with the user's current
  // colour.
  if ((aColor & clSystemColor) == clSystemColor) return GetSysColor(aColor & 0xFF);
  return static_cast<COLORREF>(aColor) & 0xFFFFFF;
}

void TFont::Assign(const TFont& aSource) {
  // Fields are copied directly rather than through the setters, so OnChange fires once, even when
  // nothing differs. The target keeps its own OnChange.
  fName = aSource.fName;
  fHeight = aSource.fHeight;
  fCharset = aSource.fCharset;
  fColor = aSource.fColor;
  fStyle = aSource.fStyle;
  Changed();
}

void TFont::SetName(const String& aName) {
  if (aName == fName) return;
  fName = aName;
  Changed();
}

void TFont::SetHeight(int aHeight) {
  if (aHeight == fHeight) return;
  fHeight = aHeight;
  Changed();
}

// Height -11 gives 8 points (8.25 rounded), and SetSize(8) gives -11 again.
int TFont::Size() const { return -MulDiv(fHeight, 72, kDesignDpi); }

void TFont::SetSize(int aSize) { SetHeight(-MulDiv(aSize, kDesignDpi, 72)); }

void TFont::SetCharset(BYTE aCharset) {
  if (aCharset == fCharset) return;
  fCharset = aCharset;
  Changed();
}

void TFont::SetColor(TColor aColor) {
  if (aColor == fColor) return;
  fColor = aColor;
  Changed();
}

void TFont::SetStyle(TFontStyles aStyle) {
  if (aStyle == fStyle) return;
  fStyle = aStyle;
  Changed();
}

HFONT TFont::Handle(UINT aDpi) {
  // One font is cached, for one dpi. Asking for another dpi replaces it, so callers must not keep
  // or delete the returned handle.
  if (fHandle && fHandleDpi == aDpi) return fHandle.Get();
  LOGFONTW lf{};
  lf.lfHeight = ScaleToDpi(fHeight, aDpi);
  lf.lfWeight = (fStyle & fsBold) ? FW_BOLD : FW_NORMAL;
  lf.lfItalic = (fStyle & fsItalic) ? TRUE : FALSE;
  lf.lfUnderline = (fStyle & fsUnderline) ? TRUE : FALSE;
  lf.lfStrikeOut = (fStyle & fsStrikeOut) ? TRUE : FALSE;
  lf.lfCharSet = fCharset;
  lf.lfOutPrecision = OUT_DEFAULT_PRECIS;
  lf.lfClipPrecision = CLIP_DEFAULT_PRECIS;
  lf.lfQuality = DEFAULT_QUALITY;
  lf.lfPitchAndFamily = DEFAULT_PITCH;
  // At most 31 characters are copied; the zeroed structure supplies the terminator.
  size_t n = std::min<size_t>(fName.size(), LF_FACESIZE - 1);
  std::copy_n(fName.data(), n, reinterpret_cast<Char*>(lf.lfFaceName));
  fHandle.Reset(CreateFontIndirectW(&lf));
  fHandleDpi = aDpi;
  return fHandle.Get();
}

void TFont::Changed() {
  // Dropped before the callback, which may call Handle and would otherwise get the old font.
  fHandle.Reset();
  if (OnChange) OnChange();
}
