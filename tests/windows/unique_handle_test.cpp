// SPDX-FileCopyrightText: 2026 the quarre-setup authors
// SPDX-License-Identifier: MIT

// The owner of a handle: each handle closed once, by whoever owns it last.
#include "platform/windows/unique_handle.h"

#include <gtest/gtest.h>

#include <utility>

namespace quarre::windows {
namespace {

HANDLE new_event() { return CreateEventW(nullptr, TRUE, FALSE, nullptr); }

bool open(HANDLE handle) {
    DWORD flags = 0;
    return GetHandleInformation(handle, &flags) != 0;
}

TEST(UniqueHandle, ClosesWhatItOwnsOnceWhereverItMoved) {
    const HANDLE first = new_event();
    const HANDLE second = new_event();
    ASSERT_TRUE(open(first) && open(second));
    {
        UniqueHandle a(first);
        UniqueHandle b(std::move(a));
        EXPECT_FALSE(a);
        EXPECT_EQ(b.get(), first);
        UniqueHandle c(second);
        c = std::move(b);  // `second` goes now, `first` with `c`
        EXPECT_FALSE(open(second));
        EXPECT_TRUE(open(first));
    }
    EXPECT_FALSE(open(first));
}

TEST(UniqueHandle, ReleasedIsLeftOpenAndClosedSaysSo) {
    UniqueHandle released(new_event());
    const HANDLE kept = released.release();
    EXPECT_FALSE(released);
    EXPECT_TRUE(open(kept));
    UniqueHandle closed(kept);
    EXPECT_TRUE(closed.close());
    EXPECT_FALSE(closed);
    EXPECT_FALSE(open(kept));
    // No handle, as the API answers for a failure: nothing to close.
    EXPECT_FALSE(UniqueHandle(INVALID_HANDLE_VALUE));
    EXPECT_TRUE(UniqueHandle(INVALID_HANDLE_VALUE).close());
}

}  // namespace
}  // namespace quarre::windows
