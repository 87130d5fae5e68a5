// SPDX-FileCopyrightText: 2026 the quarre-setup authors
// SPDX-License-Identifier: MIT

// The title panel and its frames: one table of texts with their places and
// colours in both schemes, and the frame drawer that is the only user of the
// box glyphs.
#include <algorithm>
#include <iterator>

#include "dialogue/dialogue.h"

namespace quarre {

namespace {

struct PanelText {
    int row;
    int column;
    SchemeColour colour;
    std::string_view text;
};

constexpr PanelText kPanelTexts[] = {
    {7, 29, {15, 11}, "Modem Quarrendel Ver 2.1"},
    {8, 32, {kKeepColour, 3}, "By Tobin Vaskeray"},
    {10, 25, {7, 10}, "Configuration program underway!"},
    {11, 19, {kKeepColour, 13}, "Defaults are indicated by [bracketed] items"},
    {12, 8, {kKeepColour, 14}, "An ATZ is sent to the modem first then the Initialization String"},
};

struct FrameGeometry {
    int top;
    int left;
    int height;
    int width;
};
constexpr FrameGeometry kTitleFrame{5, 7, 9, 66};
constexpr FrameGeometry kQuestionFrame{16, 5, 4, 70};

// Code page 437 double-line box pieces.
constexpr std::string_view kTopLeft = "\xC9";
constexpr std::string_view kTopRight = "\xBB";
constexpr std::string_view kVertical = "\xBA";
constexpr std::string_view kBottomLeft = "\xC8";
constexpr std::string_view kBottomRight = "\xBC";
constexpr int kHorizontal = 205;

constexpr SchemeColour kFrameColour{7, 6};

void draw_frame(Run& run, StepBlock steps, const FrameGeometry& frame) {
    draw_frame(run, steps, frame.top, frame.left, frame.height, frame.width);
}

// The panel's steps, as offsets in its block: its clearing, then the colour,
// placement and line of each text.
enum PanelStep : int { PanelCleared, FirstText };
enum PanelTextStep : int { TextColoured, TextPlaced, TextWritten, kStepsPerText };
static_assert(FirstText + kStepsPerText * static_cast<int>(std::size(kPanelTexts)) <=
              step_count(StepBlock::MonochromePanel));
static_assert(step_count(StepBlock::MonochromePanel) == step_count(StepBlock::ColourPanel));

// A frame's steps: its colour, then four pieces a row, the rows in the order
// drawn. A side row takes three: its blanks and its right side are one step.
enum FrameStep : int { FrameColoured, FirstRow };
enum FrameRowStep : int { RowPlaced, RowOpened, RowFilled, RowClosed, kStepsPerRow };
static_assert(FirstRow + kStepsPerRow * kScreenRows <= step_count(StepBlock::MonochromeTitleFrame));
static_assert(step_count(StepBlock::MonochromeTitleFrame) == step_count(StepBlock::MonochromeQuestionFrame) &&
              step_count(StepBlock::MonochromeTitleFrame) == step_count(StepBlock::ColourTitleFrame) &&
              step_count(StepBlock::MonochromeTitleFrame) == step_count(StepBlock::ColourQuestionFrame));

}  // namespace

void draw_frame(Run& run, StepBlock steps, int top, int left, int height, int width) {
    Console& console = run.console();
    const int colour = colour_in_scheme(kFrameColour, run.state().colour_scheme);
    run.step({steps, FrameColoured}, [&] { console.set_colour(colour); });
    auto row_step = [&](int drawn, FrameRowStep piece) {
        return StepId{steps, FirstRow + kStepsPerRow * drawn + piece};
    };

    auto edge_row = [&](int drawn, int row, std::string_view opening, std::string_view closing) {
        run.step(row_step(drawn, RowPlaced), [&] { console.locate(row, left); });
        run.step(row_step(drawn, RowOpened), [&] { console.write_text(opening); });
        run.step(row_step(drawn, RowFilled),
                 [&] { console.write_text(console.repeat_char(width - 2, kHorizontal)); });
        run.step(row_step(drawn, RowClosed), [&] { console.write_line(closing); });
    };

    edge_row(0, top, kTopLeft, kTopRight);
    for (int i = 1; i <= height - 2; ++i) {
        run.step(row_step(i, RowPlaced), [&] { console.locate(top + i, left); });
        run.step(row_step(i, RowOpened), [&] { console.write_text(kVertical); });
        run.step(row_step(i, RowFilled), [&] {
            console.spaces(static_cast<std::uint8_t>(width - 2));
            console.write_line(kVertical);
        });
    }
    // A frame of one row draws its bottom over its top, as a row of its own.
    edge_row(std::max(height - 1, 1), top + height - 1, kBottomLeft, kBottomRight);
}

void show_title_panel(Run& run, Scheme scheme) {
    Console& console = run.console();
    const bool colour_scheme = scheme == Scheme::Colour;
    const StepBlock steps = colour_scheme ? StepBlock::ColourPanel : StepBlock::MonochromePanel;
    run.step({steps, PanelCleared}, [&] { console.clear_screen(); });
    draw_frame(run, colour_scheme ? StepBlock::ColourTitleFrame : StepBlock::MonochromeTitleFrame,
               kTitleFrame);
    for (std::size_t i = 0; i < std::size(kPanelTexts); ++i) {
        const PanelText& line = kPanelTexts[i];
        const StepId text_steps{steps, FirstText + kStepsPerText * static_cast<int>(i)};
        const int colour = colour_in_scheme(line.colour, colour_scheme);
        if (colour != kKeepColour)
            run.step(text_steps.next(TextColoured), [&] { console.set_colour(colour); });
        run.step(text_steps.next(TextPlaced), [&] { console.locate(line.row, line.column); });
        run.step(text_steps.next(TextWritten), [&] { console.write_line(line.text); });
    }
    draw_frame(run, colour_scheme ? StepBlock::ColourQuestionFrame : StepBlock::MonochromeQuestionFrame,
               kQuestionFrame);
}

}  // namespace quarre
