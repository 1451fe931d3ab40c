// The array sort under comparers that answer as the input says: the first
// bytes are the items, the rest the answers, one bit each, and an order
// (a < b) once they run out. Whatever the answers, the sort touches nothing
// outside its buffer (sized exactly, for ASan) and ends with a permutation of
// the items, in order where every answer came from the order.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "Platform/Rtl/ArraySort.h"
#include "Platform/Rtl/String.h"

namespace {
class TAnswers {
 public:
  TAnswers(const uint8_t* aData, size_t aSize) : fData(aData), fBits(aSize * 8) {}
  template <class T>
  bool Less(const T& a, const T& b) {
    if (fNext >= fBits) return a < b;
    bool r = (fData[fNext / 8] >> (fNext % 8)) & 1;
    ++fNext;
    return r;
  }
  bool AllFromTheOrder() const { return fBits == 0; }

 private:
  const uint8_t* fData;
  size_t fBits;
  size_t fNext = 0;
};

template <class T>
void Check(std::vector<T> aItems, const uint8_t* aAnswers, size_t aSize) {
  std::vector<T> sorted = aItems;
  TAnswers answers(aAnswers, aSize);
  SortItems(sorted.data(), static_cast<int32_t>(sorted.size()),
            [&](const T& a, const T& b) { return answers.Less(a, b); });
  if (answers.AllFromTheOrder() && !std::is_sorted(sorted.begin(), sorted.end())) std::abort();
  std::sort(aItems.begin(), aItems.end());
  std::sort(sorted.begin(), sorted.end());
  if (sorted != aItems) std::abort();
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  // The first byte tells how many items follow; short texts are the strings.
  const size_t count = std::min<size_t>(data[0], size - 1);
  const uint8_t* items = data + 1;
  const uint8_t* answers = items + count;
  const size_t answerBytes = size - 1 - count;

  std::vector<int32_t> numbers(items, items + count);
  Check(numbers, answers, answerBytes);
  std::vector<String> texts;
  for (size_t i = 0; i < count; ++i)
    texts.emplace_back(items[i] % 24, static_cast<char16_t>(u'a' + items[i] % 3));
  Check(texts, answers, answerBytes);
  return 0;
}
