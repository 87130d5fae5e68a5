// SPDX-FileCopyrightText: 2026 the quarre-setup authors
// SPDX-License-Identifier: MIT

#include "platform/windows/windows_signals.h"

#include <atomic>
#include <system_error>

namespace quarre::windows {
namespace {

// Set by the handler's thread, read by the run.
std::atomic<bool> break_flag{false};
std::atomic<int> terminate_flag{0};  // the control event
std::atomic<HANDLE> wake_handle{nullptr};

void wake() {
    // A wake-up that fails has no one to tell: the flag is set, and the run
    // reads it at its next text, key or wait.
    if (HANDLE event = wake_handle.load()) (void)SetEvent(event);
}

BOOL WINAPI on_control(DWORD control_event) {
    // Returning from a terminating event would end the process here and now;
    // the run ends it instead, once the console is restored and the temporary
    // file is gone (the system allows some seconds for that).
    if (take_control_event(control_event) == ControlAction::Terminate) Sleep(INFINITE);
    return TRUE;
}

}  // namespace

ControlAction action_of(DWORD control_event) {
    switch (control_event) {
        case CTRL_BREAK_EVENT:
            return ControlAction::Break;
        case CTRL_CLOSE_EVENT:
        case CTRL_LOGOFF_EVENT:
        case CTRL_SHUTDOWN_EVENT:
            return ControlAction::Terminate;
        default:
            return ControlAction::Ignore;
    }
}

ControlAction take_control_event(DWORD control_event) {
    const ControlAction action = action_of(control_event);
    if (action == ControlAction::Break) break_flag = true;
    if (action == ControlAction::Terminate) {
        int none = 0;
        terminate_flag.compare_exchange_strong(none, static_cast<int>(control_event));
    }
    if (action != ControlAction::Ignore) wake();
    return action;
}

WindowsSignals::WindowsSignals() {
    wake_.reset(CreateEventW(nullptr, TRUE, FALSE, nullptr));
    if (!wake_) throw std::system_error(static_cast<int>(GetLastError()), std::system_category());
    break_flag = false;
    terminate_flag = 0;
    wake_handle = wake_.get();
    // Without the handler the break key and the ending requests would go unseen.
    if (!SetConsoleCtrlHandler(on_control, TRUE)) {
        const DWORD error = GetLastError();
        wake_handle = nullptr;
        throw std::system_error(static_cast<int>(error), std::system_category());
    }
}

WindowsSignals::~WindowsSignals() {
    // Best effort: the process is done with it, and a destructor has no one to tell.
    (void)SetConsoleCtrlHandler(on_control, FALSE);
    wake_handle = nullptr;
}

bool WindowsSignals::take_break_request() { return break_flag.exchange(false); }

int WindowsSignals::termination_request() { return terminate_flag.load(); }

bool WindowsSignals::break_requested() const { return break_flag.load(); }

// Its action is known: the break.
void WindowsSignals::request_break() { (void)take_control_event(CTRL_BREAK_EVENT); }

void WindowsSignals::drain_wakes() {
    // A reset that fails leaves the event set: the next wait returns at once
    // and looks at the flags again, which is harmless.
    (void)ResetEvent(wake_.get());
}

}  // namespace quarre::windows
