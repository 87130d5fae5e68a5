// SPDX-FileCopyrightText: 2026 the quarre-setup authors
// SPDX-License-Identifier: MIT

// The sessions the benchmark runs for each subject, and what it takes from
// them:
// - a whole run: the first screen, the nine answers typed key by key, each
//   after its prompt has appeared (the floor: after the line before), and
//   the end;
// - a probe: the first screen, a wait for a key, a paste, and a lone Esc;
// - a start (quarre-setup and the floor): the first screen, then the break
//   key (the floor: Enter) and the end, for what starting and ending cost;
//   its first panel counts with the whole run's;
// - a count (the same two): the start again, traced until the first panel's
//   write to count the system calls on the way;
// - a long paste: the first screen and one paste of many characters;
// - a start under wine (quarre-setup.exe and the Windows floor): the first
//   screen, a wait for a key once wine has taken the terminal raw, then the
//   break key (the floor: Enter) and the end.
#pragma once

#include <chrono>
#include <optional>
#include <string>

#include "figures.h"
#include "screen_shot.h"
#include "session.h"
#include "subjects.h"

namespace quarre::bench {

// Adds the run's figures to `samples` and returns its first screen. For the
// floor, `expected` is the screen it must show.
ScreenShot measure_run(const Tools& tools, const Subject& subject, const std::optional<ScreenShot>& expected,
                       Samples& samples);

void measure_probe(const Tools& tools, const Subject& subject, const std::optional<ScreenShot>& expected,
                   std::chrono::nanoseconds idle, const std::string& paste, Samples& samples);

void measure_start(const Tools& tools, const Subject& subject, const std::optional<ScreenShot>& expected,
                   Samples& samples);

void measure_calls(const Tools& tools, const Subject& subject, const std::optional<ScreenShot>& expected,
                   Samples& samples);

// `figures` says where the paste's figures go.
void measure_paste(const Tools& tools, const Subject& subject, const std::optional<ScreenShot>& expected,
                   const std::string& paste, const PasteFigures& figures, Samples& samples);

// Adds the first panel's time and the CPU of the waiting (of every process
// of the terminal's session, and of the prefix's wineserver when `server` is
// given) to `samples`, and returns the first screen. For the floor,
// `expected` is the screen it must show.
ScreenShot measure_wine_start(const Tools& tools, const Subject& subject,
                              const std::optional<ScreenShot>& expected, std::chrono::nanoseconds idle,
                              std::optional<pid_t> server, Samples& samples);

// What is pasted: printable ASCII of `length` characters, no comma, no quote,
// not starting with a Y.
std::string paste_text(std::size_t length);

}  // namespace quarre::bench
