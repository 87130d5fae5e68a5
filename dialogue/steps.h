// The run's steps and their numbers. A failure that the error trap cannot
// take is reported as "Error N  at pgm-ctr: P", where P is the number of the
// step that failed; so every step has its own number, fixed here once.
//
// Rules kept here:
// - A number names one step for good: a new step takes numbers that no step
//   has had, and the numbers of a step that goes are not given again.
// - A piece of code that runs as several steps (the rows of a frame, the
//   questions, the lines of the file) has a block of numbers: its first
//   number plus the index of the step within it.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

namespace quarre {

enum class Step : std::uint8_t {
    // The run and its two endings.
    CommandText,
    CompletionPause,
    HandOffLineCleared,  // the question line's two steps
    HandOffPlaced,
    HandOffColour,
    HandOffMessage,
    HandOffPause,
    BannerScreenCleared,
    BannerPlaced,
    BannerColour,
    BannerWritten,
    // The title panel in each scheme: its clearing, then each text's colour,
    // placement and line. Each frame: its colour, then four pieces a row.
    MonochromePanel,
    ColourPanel,
    MonochromeTitleFrame,
    MonochromeQuestionFrame,
    ColourTitleFrame,
    ColourQuestionFrame,
    // The questions: each has a block of pieces (questions.cpp).
    ColourQuestion,
    SetupColour,
    SetupLineCleared,
    SetupQuestions,
    // The configuration file.
    WritingColour,
    WritingPlaced,
    WritingMessage,
    FileCreated,
    FileDiscarded,
    QuittingMessage,
    FileLines,  // one a field
    FileClosed,
    WrittenLinePlaced,
    WrittenLineBlanked,
    WrittenColour,
    WrittenPlaced,
    WrittenMessage,
    // The error trap's own steps.
    TrapBeep,
    TrapColour,
    TrapScreenCleared,
    TrapErrorLinePlaced,
    TrapErrorLine,
    TrapNotices,       // placement and line of each of its two notices
    TrapTranslations,  // placement and line of each translation row
    TrapPause,
    TrapColoursRestored,
    Count,
};

struct StepNumbers {
    Step step;
    int first;
    int count;
};

// A frame has up to 25 rows of four pieces, after its colour.
inline constexpr int kFrameSteps = 1 + 4 * 25;

// In the order of Step.
inline constexpr std::array<StepNumbers, static_cast<std::size_t>(Step::Count)> kStepNumbers{{
    {Step::CommandText, 1, 1},
    {Step::CompletionPause, 2, 1},
    {Step::HandOffLineCleared, 3, 2},
    {Step::HandOffPlaced, 5, 1},
    {Step::HandOffColour, 6, 1},
    {Step::HandOffMessage, 7, 1},
    {Step::HandOffPause, 8, 1},
    {Step::BannerScreenCleared, 9, 1},
    {Step::BannerPlaced, 10, 1},
    {Step::BannerColour, 11, 1},
    {Step::BannerWritten, 12, 1},
    {Step::MonochromePanel, 100, 16},
    {Step::ColourPanel, 120, 16},
    {Step::MonochromeTitleFrame, 200, kFrameSteps},
    {Step::MonochromeQuestionFrame, 400, kFrameSteps},
    {Step::ColourTitleFrame, 600, kFrameSteps},
    {Step::ColourQuestionFrame, 800, kFrameSteps},
    {Step::ColourQuestion, 1000, 11},
    {Step::SetupColour, 1020, 1},
    {Step::SetupLineCleared, 1021, 2},
    {Step::SetupQuestions, 1100, 8 * 11},
    {Step::WritingColour, 1300, 1},
    {Step::WritingPlaced, 1301, 1},
    {Step::WritingMessage, 1302, 1},
    {Step::FileCreated, 1303, 1},
    {Step::FileDiscarded, 1304, 1},
    {Step::QuittingMessage, 1305, 1},
    {Step::FileLines, 1310, 9},
    {Step::FileClosed, 1320, 1},
    {Step::WrittenLinePlaced, 1321, 1},
    {Step::WrittenLineBlanked, 1322, 1},
    {Step::WrittenColour, 1323, 1},
    {Step::WrittenPlaced, 1324, 1},
    {Step::WrittenMessage, 1325, 1},
    {Step::TrapBeep, 1400, 1},
    {Step::TrapColour, 1401, 1},
    {Step::TrapScreenCleared, 1402, 1},
    {Step::TrapErrorLinePlaced, 1403, 1},
    {Step::TrapErrorLine, 1404, 1},
    {Step::TrapNotices, 1405, 4},
    {Step::TrapTranslations, 1410, 18},
    {Step::TrapPause, 1430, 1},
    {Step::TrapColoursRestored, 1431, 1},
}};

constexpr const StepNumbers& numbers_of(Step step) { return kStepNumbers[static_cast<std::size_t>(step)]; }

// How many steps a block holds.
constexpr int step_count(Step step) { return numbers_of(step).count; }

// One step: a block and the index of the step within it.
struct StepId {
    // A Step alone is the first step of its block.
    constexpr StepId(Step block, int index = 0) : block(block), index(index) {}
    constexpr StepId next(int offset = 1) const { return {block, index + offset}; }

    Step block;
    int index;
};

// The number the report shows for `id`.
constexpr int step_number(StepId id) { return numbers_of(id.block).first + id.index; }

}  // namespace quarre
