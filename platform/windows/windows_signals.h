// SPDX-FileCopyrightText: 2026 the quarre-setup authors
// SPDX-License-Identifier: MIT

// The console's control events: Ctrl+Break (the PC's break key) and Ctrl+\ as
// a key set the break request; closing the window, logging off and shutting down
// end the run at once. The handler runs on a thread of its own and only sets
// flags and an event; these flags are the program's only global mutable state.
#pragma once

#include <windows.h>

#include "platform/platform.h"
#include "platform/windows/unique_handle.h"

namespace quarre::windows {

// The exit code of a console program ended by a control event.
inline constexpr DWORD kControlExitCode = 0xC000013A;  // STATUS_CONTROL_C_EXIT

enum class [[nodiscard]] ControlAction : std::uint8_t{
    Ignore,     // Ctrl+C: a key like any other, and dropped
    Break,      // the break request
    Terminate,  // end the run now
};
ControlAction action_of(DWORD control_event);

// What the control handler does with `control_event` before it waits out a
// terminating one: sets the flags it stands for and wakes the run. Returns
// its action.
ControlAction take_control_event(DWORD control_event);

class WindowsSignals final : public Signals {
public:
    // Installs the control handler.
    WindowsSignals();
    ~WindowsSignals() override;
    WindowsSignals(const WindowsSignals&) = delete;
    WindowsSignals& operator=(const WindowsSignals&) = delete;

    bool take_break_request() override;
    // The control event that ends the run, 0 while there is none.
    int termination_request() override;

    [[nodiscard]] bool break_requested() const;
    // Ctrl+\ read from the keyboard: the break key, as Ctrl+Break is.
    void request_break();

    // Signalled whenever the handler has set a flag since the last drain_wakes().
    HANDLE wake_event() const { return wake_.get(); }
    void drain_wakes();

private:
    // Closed after the destructor has taken the handler away.
    UniqueHandle wake_;
};

}  // namespace quarre::windows
