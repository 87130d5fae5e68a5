// SPDX-FileCopyrightText: 2026 the quarre-setup authors
// SPDX-License-Identifier: MIT

// The owner of a descriptor: each descriptor closed once, by whoever owns it
// last, and a close that fails said with its errno.
#include "platform/posix/unique_fd.h"

#include <fcntl.h>
#include <gtest/gtest.h>

#include <cerrno>
#include <utility>

namespace quarre::posix {
namespace {

int new_descriptor() { return ::open("/dev/null", O_RDONLY | O_CLOEXEC); }

bool open(int fd) { return ::fcntl(fd, F_GETFD) != -1; }

TEST(UniqueFd, ClosesWhatItOwnsOnceWhereverItMoved) {
    const int first = new_descriptor();
    const int second = new_descriptor();
    ASSERT_TRUE(open(first) && open(second));
    {
        UniqueFd a(first);
        UniqueFd b(std::move(a));
        EXPECT_FALSE(a);
        EXPECT_EQ(b.get(), first);
        UniqueFd c(second);
        c = std::move(b);  // `second` goes now, `first` with `c`
        EXPECT_FALSE(open(second));
        EXPECT_TRUE(open(first));
    }
    EXPECT_FALSE(open(first));
}

TEST(UniqueFd, ReleasedIsLeftOpenAndClosedSaysHow) {
    UniqueFd released(new_descriptor());
    const int kept = released.release();
    EXPECT_FALSE(released);
    EXPECT_TRUE(open(kept));
    UniqueFd closed(kept);
    EXPECT_EQ(closed.close(), 0);
    EXPECT_FALSE(closed);
    EXPECT_FALSE(open(kept));
    // A number no longer open: the close fails, and says why.
    EXPECT_EQ(UniqueFd(kept).close(), EBADF);
    // No descriptor, as the calls answer for a failure: nothing to close.
    EXPECT_EQ(UniqueFd(-1).close(), 0);
    // A close on the way out leaves errno to the failure it follows.
    errno = ENOSPC;
    UniqueFd(new_descriptor()).reset();
    EXPECT_EQ(errno, ENOSPC);
}

}  // namespace
}  // namespace quarre::posix
