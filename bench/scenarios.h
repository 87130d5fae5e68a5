// The two sessions the benchmark runs for each subject, and what it takes
// from them:
// - a whole run: the first screen, the nine answers typed key by key, each
//   after its prompt has appeared, and the end;
// - a probe: the first screen, a wait for a key, a paste, and a lone Esc.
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

// What is pasted: printable ASCII of `length` characters, no comma, no quote,
// not starting with a Y.
std::string paste_text(std::size_t length);

}  // namespace quarre::bench
