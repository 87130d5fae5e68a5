// The title panel and its frames: one table of texts with their places and
// colours in both schemes, and the frame drawer that is the only user of the
// box glyphs.
#include "dialogue/dialogue.h"

namespace quarre {

namespace {

constexpr int kKeepColour = -1;

struct PanelText {
    int row;
    int column;
    int monochrome_colour;  // kKeepColour: the colour in force stays
    int colour_colour;
    std::string_view text;
};

constexpr PanelText kPanelTexts[] = {
    {7, 29, 15, 11, "Modem Quarrendel Ver 2.1"},
    {8, 32, kKeepColour, 3, "By Tobin Vaskeray"},
    {10, 25, 7, 10, "Configuration program underway!"},
    {11, 19, kKeepColour, 13, "Defaults are indicated by [bracketed] items"},
    {12, 8, kKeepColour, 14, "An ATZ is sent to the modem first then the Initialization String"},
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

constexpr int kFrameColourMonochrome = 7;
constexpr int kFrameColourColour = 6;

void draw_frame(Run& run, const FrameGeometry& frame) {
    draw_frame(run, frame.top, frame.left, frame.height, frame.width);
}

}  // namespace

void draw_frame(Run& run, int top, int left, int height, int width) {
    Console& console = run.console();
    int colour = run.state().colour_scheme ? kFrameColourColour : kFrameColourMonochrome;
    run.step([&] { console.set_colour(colour); });

    auto edge_row = [&](int row, std::string_view opening, std::string_view closing) {
        run.step([&] { console.locate(row, left); });
        run.step([&] { console.write_text(opening); });
        run.step([&] { console.write_text(console.repeat_char(width - 2, kHorizontal)); });
        run.step([&] {
            console.write_text(closing);
            console.new_line();
        });
    };

    edge_row(top, kTopLeft, kTopRight);
    for (int i = 1; i <= height - 2; ++i) {
        run.step([&] { console.locate(top + i, left); });
        run.step([&] { console.write_text(kVertical); });
        run.step([&] {
            console.spaces(static_cast<std::uint8_t>(width - 2));
            console.write_text(kVertical);
            console.new_line();
        });
    }
    edge_row(top + height - 1, kBottomLeft, kBottomRight);
}

void show_title_panel(Run& run, Scheme scheme) {
    Console& console = run.console();
    run.step([&] { console.clear_screen(); });
    draw_frame(run, kTitleFrame);
    for (const PanelText& line : kPanelTexts) {
        int colour = scheme == Scheme::Colour ? line.colour_colour : line.monochrome_colour;
        if (colour != kKeepColour) run.step([&] { console.set_colour(colour); });
        run.step([&] { console.locate(line.row, line.column); });
        run.step([&] {
            console.write_text(line.text);
            console.new_line();
        });
    }
    draw_frame(run, kQuestionFrame);
}

}  // namespace quarre
