// SPDX-FileCopyrightText: 2026 the quarre-setup authors
// SPDX-License-Identifier: MIT

// The file faults of a POSIX system: errno to FileFault, and a write that
// stores everything it is handed or says why it could not.
#pragma once

#include <sys/types.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <span>

#include "platform/platform.h"

namespace quarre::posix {

// The fault an errno stands for: None for 0, Other for one without a row.
[[nodiscard]] FileFault file_fault_of(int error);

// Hands `bytes` to `write_once` (a ::write of one descriptor) until all are
// stored: an interrupted write is made again and one that stored part goes on
// with the rest. A write that stores nothing without an error is ShortWrite,
// so this never loops for ever.
template <typename WriteOnce>
FileFault write_fully(std::span<const std::uint8_t> bytes, WriteOnce write_once) {
    while (!bytes.empty()) {
        const ssize_t stored = write_once(bytes);
        if (stored < 0) {
            if (errno == EINTR) continue;
            const FileFault fault = file_fault_of(errno);
            return fault == FileFault::None ? FileFault::Other : fault;
        }
        if (stored == 0) return FileFault::ShortWrite;
        bytes = bytes.subspan(std::min(static_cast<std::size_t>(stored), bytes.size()));
    }
    return FileFault::None;
}

}  // namespace quarre::posix
