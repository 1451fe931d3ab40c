// The owners of system handles: each handle closed exactly once, kernel
// handles closed without disturbing the thread's last error.
#include "Platform/Win/Handles.h"

#include <gtest/gtest.h>
#include <windows.h>

#include "Platform/Win/KernelHandle.h"

namespace {

struct CountingTraits {
  using Type = int;
  static inline int closed = 0;
  static inline int lastClosed = 0;
  static Type Invalid() noexcept { return -1; }
  static void Close(Type h) noexcept {
    ++closed;
    lastClosed = h;
  }
};
using TCounted = TUniqueHandle<CountingTraits>;

}  // namespace

TEST(Handles, MoveOnlyOwnerClosesExactlyOnce) {
  CountingTraits::closed = 0;
  {
    TCounted a(7);
    TCounted b(std::move(a));
    // NOLINTNEXTLINE(bugprone-use-after-move,clang-analyzer-cplusplus.Move): the moved-from state is tested
    EXPECT_FALSE(a.Valid());
    EXPECT_EQ(b.Get(), 7);
    TCounted c(9);
    c = std::move(b);  // 9 is closed, 7 moves on
    EXPECT_EQ(CountingTraits::closed, 1);
    EXPECT_EQ(CountingTraits::lastClosed, 9);
    EXPECT_EQ(c.Release(), 7);  // given up, not closed
    EXPECT_FALSE(c.Valid());
    c.Reset(11);
    TCounted never;  // invalid: nothing to close
  }
  EXPECT_EQ(CountingTraits::closed, 2);
  EXPECT_EQ(CountingTraits::lastClosed, 11);

  TFileHandle failed(
      CreateFileW(L"Z:\\no\\such\\dir\\file", GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr));
  EXPECT_FALSE(failed.Valid()) << "INVALID_HANDLE_VALUE is the file kind's invalid value";
}

TEST(Handles, KernelHandleCloseKeepsTheLastError) {
  TKernelHandle event(CreateEventW(nullptr, TRUE, FALSE, nullptr));
  ASSERT_TRUE(event.Valid());
  HANDLE raw = event.Get();
  SetLastError(ERROR_FILE_NOT_FOUND);  // as a failed call leaves it, before its check
  event.Reset();
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_FILE_NOT_FOUND));
  EXPECT_FALSE(event.Valid());
  DWORD flags = 0;
  EXPECT_FALSE(GetHandleInformation(raw, &flags)) << "the handle was closed";
}

TEST(Handles, PutClosesTheOldHandleAndTakesTheNew) {
  // A named event lives while a handle to it is open, so its name tells.
  const wchar_t* name = L"TarvekTestPutClosesTheOld";
  TKernelHandle read(CreateEventW(nullptr, TRUE, FALSE, name));
  ASSERT_TRUE(read.Valid());
  TKernelHandle write;
  ASSERT_TRUE(CreatePipe(read.Put(), write.Put(), nullptr, 0));
  EXPECT_TRUE(read.Valid());
  EXPECT_TRUE(write.Valid());
  TKernelHandle again(OpenEventW(SYNCHRONIZE, FALSE, name));
  EXPECT_FALSE(again.Valid()) << "the old handle was closed";
  DWORD written = 0, got = 0;
  char c = 0;
  EXPECT_TRUE(WriteFile(write.Get(), "x", 1, &written, nullptr));
  EXPECT_TRUE(ReadFile(read.Get(), &c, 1, &got, nullptr));
  EXPECT_EQ(c, 'x');
}
