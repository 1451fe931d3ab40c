#include "QuorUtil.ComplexTypes.TypeUtils.h"

namespace {
// U+0000 is a blank here too: as a terminator it would end reading in the
// middle of a text, and left alone it would stop the reader from advancing.
inline bool IsBlank(char16_t c) noexcept { return c <= u' '; }
}  // namespace

void AppendCommaTextField(String& aOut, std::u16string_view aText) {
  bool quote = false;
  for (char16_t c : aText)
    if (c == u'"' || c == u',' || IsBlank(c)) {
      quote = true;
      break;
    }
  if (!quote) {
    aOut.append(aText);
    return;
  }
  aOut.push_back(u'"');
  for (char16_t c : aText) {
    if (c == u'"') aOut.push_back(u'"');
    aOut.push_back(c);
  }
  aOut.push_back(u'"');
}

TCommaTextReader::TCommaTextReader(std::u16string_view aText) : fText(aText) { SkipBlanks(); }

void TCommaTextReader::SkipBlanks() noexcept {
  while (fPos < fText.size() && IsBlank(fText[fPos])) ++fPos;
}

bool TCommaTextReader::Next(String* aField) {
  if (fFinalEmpty) {
    fFinalEmpty = false;
    if (aField) aField->clear();
    return true;
  }
  const size_t n = fText.size();
  if (fPos >= n) return false;
  if (aField) aField->clear();

  if (fText[fPos] == u'"') {
    // Up to the closing quote; a doubled quote stands for one. An unclosed
    // field runs to the end of the text.
    ++fPos;
    while (fPos < n) {
      char16_t c = fText[fPos];
      if (c == u'"') {
        if (fPos + 1 < n && fText[fPos + 1] == u'"') {
          if (aField) aField->push_back(u'"');
          fPos += 2;
          continue;
        }
        ++fPos;
        break;
      }
      if (aField) aField->push_back(c);
      ++fPos;
    }
  } else {
    size_t start = fPos;
    while (fPos < n && fText[fPos] != u',' && !IsBlank(fText[fPos])) ++fPos;
    if (aField) aField->assign(fText.substr(start, fPos - start));
  }

  SkipBlanks();
  if (fPos < n && fText[fPos] == u',') {
    ++fPos;
    if (fPos == n) fFinalEmpty = true;
    SkipBlanks();
  }
  return true;
}

int32_t TCommaTextReader::CountFields(std::u16string_view aText) {
  TCommaTextReader r(aText);
  int32_t count = 0;
  while (r.Next(nullptr)) {
    if (count == INT32_MAX) throw ERangeError();
    ++count;
  }
  return count;
}
