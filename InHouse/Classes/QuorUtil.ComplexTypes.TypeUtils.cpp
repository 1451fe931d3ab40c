#include "InHouse/Classes/QuorUtil.ComplexTypes.TypeUtils.h"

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

bool TCommaTextReader::Next(std::u16string_view& aField, String& aScratch) {
  if (fFinalEmpty) {
    fFinalEmpty = false;
    aField = {};
    return true;
  }
  // Locals, so that the writes to aField do not force the position to memory.
  const char16_t* const text = fText.data();
  const size_t n = fText.size();
  size_t pos = fPos;
  if (pos >= n) return false;

  if (text[pos] == u'"') {
    // Up to the closing quote; a doubled quote stands for one. An unclosed
    // field runs to the end of the text. The field is a view of the text
    // until the first doubled quote, which only a copy can drop.
    const size_t start = ++pos;
    bool copied = false;
    while (pos < n) {
      const char16_t c = text[pos];
      if (c == u'"') {
        if (pos + 1 < n && text[pos + 1] == u'"') {
          if (!copied) aScratch.assign(text + start, pos - start);
          copied = true;
          aScratch.push_back(u'"');
          pos += 2;
          continue;
        }
        break;
      }
      if (copied) aScratch.push_back(c);
      ++pos;
    }
    aField = copied ? std::u16string_view(aScratch) : std::u16string_view(text + start, pos - start);
    if (pos < n) ++pos;  // the closing quote
  } else {
    const size_t start = pos;
    while (pos < n && text[pos] != u',' && !IsBlank(text[pos])) ++pos;
    aField = std::u16string_view(text + start, pos - start);
  }

  while (pos < n && IsBlank(text[pos])) ++pos;
  if (pos < n && text[pos] == u',') {
    ++pos;
    if (pos == n) fFinalEmpty = true;
    while (pos < n && IsBlank(text[pos])) ++pos;
  }
  fPos = pos;
  return true;
}

int32_t TCommaTextReader::CountFields(std::u16string_view aText) {
  TCommaTextReader r(aText);
  int32_t count = 0;
  std::u16string_view field;
  String scratch;
  while (r.Next(field, scratch)) {
    if (count == INT32_MAX) throw ERangeError();
    ++count;
  }
  return count;
}
