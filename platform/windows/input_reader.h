// SPDX-FileCopyrightText: 2026 the quarre-setup authors
// SPDX-License-Identifier: MIT

// Standard input that is not a console (a pipe, a file) read on a thread of
// its own, since such handles cannot be waited on: the bytes collect here and
// an event says they have come.
#pragma once

#include <windows.h>

#include <cstdint>
#include <memory>
#include <vector>

#include "platform/windows/unique_handle.h"

namespace quarre::windows {

class InputReader {
public:
    explicit InputReader(HANDLE input);
    // Stops the thread; one stuck in a read that cannot be cancelled is left
    // to the end of the process, with the state it uses.
    ~InputReader();
    InputReader(const InputReader&) = delete;
    InputReader& operator=(const InputReader&) = delete;

    // Signalled while bytes or the end are waiting to be taken.
    [[nodiscard]] HANDLE ready_event() const;
    // Appends the bytes read so far to `bytes`; returns whether the input has
    // ended (its end, or a read that failed), with every byte before it taken.
    [[nodiscard]] bool take(std::vector<std::uint8_t>& bytes);
    // The system's code of the read that ended the input, 0 at its end.
    [[nodiscard]] DWORD error() const;

private:
    struct Shared;
    static DWORD WINAPI read_loop(void* shared);

    std::unique_ptr<Shared> shared_;
    UniqueHandle thread_;
};

}  // namespace quarre::windows
