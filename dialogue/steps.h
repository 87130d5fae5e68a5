// SPDX-FileCopyrightText: 2026 the quarre-setup authors
// SPDX-License-Identifier: MIT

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
#include <span>

namespace quarre {

// A block of steps: one step, or a piece of code that runs as several.
enum class StepBlock : std::uint8_t {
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

struct StepBlockNumbers {
    StepBlock block;
    int first;
    int count;
};

// A frame has up to 25 rows of four pieces, after its colour.
inline constexpr int kFrameSteps = 1 + 4 * 25;

// In the order of StepBlock.
inline constexpr std::array<StepBlockNumbers, static_cast<std::size_t>(StepBlock::Count)> kStepNumbers{{
    {StepBlock::CommandText, 1, 1},
    {StepBlock::CompletionPause, 2, 1},
    {StepBlock::HandOffLineCleared, 3, 2},
    {StepBlock::HandOffPlaced, 5, 1},
    {StepBlock::HandOffColour, 6, 1},
    {StepBlock::HandOffMessage, 7, 1},
    {StepBlock::HandOffPause, 8, 1},
    {StepBlock::BannerScreenCleared, 9, 1},
    {StepBlock::BannerPlaced, 10, 1},
    {StepBlock::BannerColour, 11, 1},
    {StepBlock::BannerWritten, 12, 1},
    {StepBlock::MonochromePanel, 100, 16},
    {StepBlock::ColourPanel, 120, 16},
    {StepBlock::MonochromeTitleFrame, 200, kFrameSteps},
    {StepBlock::MonochromeQuestionFrame, 400, kFrameSteps},
    {StepBlock::ColourTitleFrame, 600, kFrameSteps},
    {StepBlock::ColourQuestionFrame, 800, kFrameSteps},
    {StepBlock::ColourQuestion, 1000, 11},
    {StepBlock::SetupColour, 1020, 1},
    {StepBlock::SetupLineCleared, 1021, 2},
    {StepBlock::SetupQuestions, 1100, 8 * 11},
    {StepBlock::WritingColour, 1300, 1},
    {StepBlock::WritingPlaced, 1301, 1},
    {StepBlock::WritingMessage, 1302, 1},
    {StepBlock::FileCreated, 1303, 1},
    {StepBlock::FileDiscarded, 1304, 1},
    {StepBlock::QuittingMessage, 1305, 1},
    {StepBlock::FileLines, 1310, 9},
    {StepBlock::FileClosed, 1320, 1},
    {StepBlock::WrittenLinePlaced, 1321, 1},
    {StepBlock::WrittenLineBlanked, 1322, 1},
    {StepBlock::WrittenColour, 1323, 1},
    {StepBlock::WrittenPlaced, 1324, 1},
    {StepBlock::WrittenMessage, 1325, 1},
    {StepBlock::TrapBeep, 1400, 1},
    {StepBlock::TrapColour, 1401, 1},
    {StepBlock::TrapScreenCleared, 1402, 1},
    {StepBlock::TrapErrorLinePlaced, 1403, 1},
    {StepBlock::TrapErrorLine, 1404, 1},
    {StepBlock::TrapNotices, 1405, 4},
    {StepBlock::TrapTranslations, 1410, 18},
    {StepBlock::TrapPause, 1430, 1},
    {StepBlock::TrapColoursRestored, 1431, 1},
}};

// Each row stands at the index of its block.
constexpr bool in_block_order(std::span<const StepBlockNumbers> table) {
    for (std::size_t i = 0; i < table.size(); ++i) {
        if (table[i].block != static_cast<StepBlock>(i)) return false;
    }
    return true;
}

// Every block has one number or more, all of them positive, and no number
// belongs to two blocks.
constexpr bool numbers_unique(std::span<const StepBlockNumbers> table) {
    for (std::size_t i = 0; i < table.size(); ++i) {
        if (table[i].first < 1 || table[i].count < 1) return false;
        for (std::size_t j = i + 1; j < table.size(); ++j) {
            const bool apart = table[i].first + table[i].count <= table[j].first ||
                               table[j].first + table[j].count <= table[i].first;
            if (!apart) return false;
        }
    }
    return true;
}

static_assert(in_block_order(kStepNumbers), "kStepNumbers must list the blocks in the order of StepBlock");
static_assert(numbers_unique(kStepNumbers), "a step number in kStepNumbers belongs to two blocks");

constexpr const StepBlockNumbers& numbers_of(StepBlock block) {
    return kStepNumbers[static_cast<std::size_t>(block)];
}

// How many steps a block holds.
constexpr int step_count(StepBlock block) { return numbers_of(block).count; }

// One step: a block and the index of the step within it.
struct StepId {
    // A block alone is its first step.
    constexpr StepId(StepBlock block, int index = 0) : block(block), index(index) {}
    constexpr StepId next(int offset = 1) const { return {block, index + offset}; }

    StepBlock block;
    int index;
};

// The number the report shows for `id`.
constexpr int step_number(StepId id) { return numbers_of(id.block).first + id.index; }

}  // namespace quarre
