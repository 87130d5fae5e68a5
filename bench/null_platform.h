// SPDX-FileCopyrightText: 2026 the quarre-setup authors
// SPDX-License-Identifier: MIT

// A machine that does nothing: for timing the console and the dialogue alone.
// The display keeps the last frame; the keyboard has no keys, so the first
// wait for one ends the run as the end of input does.
#pragma once

#include "platform/platform.h"

namespace quarre::bench {

class NullDisplay : public Display {
public:
    void open() override {}
    void present(const ScreenImage& image) override { last = image; }
    void ring_bell() override {}
    void close(const ScreenImage&) override {}

    ScreenImage last{};
};

class NullKeyboard : public Keyboard {
public:
    Wake wait_key(std::optional<TimePoint>, Key&) override { return Wake::EndOfInput; }
    void discard_keys() override {}
};

class NullTimer : public Timer {
public:
    TimePoint now() override { return TimePoint{}; }
    Wake sleep_until(TimePoint) override { return Wake::Deadline; }
};

class NullSignals : public Signals {
public:
    bool take_break_request() override { return false; }
    int termination_request() override { return 0; }
};

class NullFiles : public FileSystem {
public:
    Outcome<FileHandle> create_replacement(std::string_view) override {
        return {FileHandle{}, FileFault::ReadOnlyMedium};
    }
    FileFault write(FileHandle, std::span<const std::uint8_t>) override { return FileFault::None; }
    FileFault commit(FileHandle) override { return FileFault::None; }
    void discard(FileHandle) override {}
    std::string device_name() override { return "/"; }
};

struct NullMachine {
    Platform platform() { return Platform{display, keyboard, timer, signals, files}; }

    NullDisplay display;
    NullKeyboard keyboard;
    NullTimer timer;
    NullSignals signals;
    NullFiles files;
};

}  // namespace quarre::bench
