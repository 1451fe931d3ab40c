#pragma once
// A set of enumeration values with ordinals 0 to N-1, held as a bit map in
// ascending order of ordinal: bit k of byte k/8 is the member with ordinal k.
#include <cstdint>
#include <initializer_list>

template <class E, int N = 256>
class TSet {
  static_assert(N > 0 && N <= 256, "a set holds at most 256 members");

 public:
  using Element = E;
  static constexpr int Size = (N + 7) / 8;

  constexpr TSet() noexcept = default;
  constexpr TSet(std::initializer_list<E> aMembers) noexcept {
    for (E e : aMembers) Include(e);
  }

  constexpr void Include(E e) noexcept {
    int k = Ordinal(e);
    if (k >= 0 && k < N) fBits[k / 8] = static_cast<uint8_t>(fBits[k / 8] | (1u << (k % 8)));
  }

 private:
  static constexpr int Ordinal(E e) noexcept { return static_cast<int>(e); }
  uint8_t fBits[Size] = {};
};
