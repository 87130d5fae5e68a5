// SPDX-FileCopyrightText: 2026 the quarre-setup authors
// SPDX-License-Identifier: MIT

// Micro-benchmarks of the drawing path: the frame encoder painting the whole
// title panel, the frame after one cell changed, and the console writing a
// line into its cell grid.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <string>

#include "console/console.h"
#include "dialogue/dialogue.h"
#include "null_platform.h"
#include "platform/vt/frame_encoder.h"

namespace {

using quarre::ScreenImage;
using quarre::bench::NullMachine;
using quarre::shared::ColourMode;
using quarre::vt::FrameEncoder;
using quarre::vt::GlyphMode;
using quarre::vt::TerminalStyle;

constexpr TerminalStyle kStyle{ColourMode::Ansi16, GlyphMode::Unicode};

// The title panel with the colour question, as the dialogue itself draws it:
// the frame shown when it first waits for a key.
ScreenImage title_panel() {
    NullMachine machine;
    quarre::Platform platform = machine.platform();
    quarre::Run run(platform, {});
    // No key comes: the run ends at the colour question, its title panel drawn.
    if (run.execute() != quarre::EndOfRun::break_key()) std::abort();
    return machine.display.last;
}

void BM_PaintWholeFrame(benchmark::State& state) {
    const ScreenImage panel = title_panel();
    FrameEncoder encoder(kStyle);
    std::string out;
    for (auto _ : state) {
        encoder.forget_screen();
        out.clear();
        encoder.encode(panel, out);
        benchmark::DoNotOptimize(out.data());
    }
    state.counters["bytes"] = static_cast<double>(out.size());
}
BENCHMARK(BM_PaintWholeFrame);

void BM_FrameWithOneChangedCell(benchmark::State& state) {
    const ScreenImage panel = title_panel();
    ScreenImage changed = panel;
    changed.at(17, 40).character = 'x';
    FrameEncoder encoder(kStyle);
    std::string out;
    encoder.encode(panel, out);
    bool flip = false;
    for (auto _ : state) {
        out.clear();
        encoder.encode(flip ? panel : changed, out);
        flip = !flip;
        benchmark::DoNotOptimize(out.data());
    }
    state.counters["bytes"] = static_cast<double>(out.size());
}
BENCHMARK(BM_FrameWithOneChangedCell);

void BM_WriteTextLine(benchmark::State& state) {
    NullMachine machine;
    quarre::Platform platform = machine.platform();
    quarre::Console console(platform);
    console.open_console();
    const std::string line(65, 'x');
    for (auto _ : state) {
        console.locate(17, 6);
        console.write_text(line);
        benchmark::DoNotOptimize(console);
    }
}
BENCHMARK(BM_WriteTextLine);

}  // namespace

BENCHMARK_MAIN();
