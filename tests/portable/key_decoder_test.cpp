// SPDX-FileCopyrightText: 2026 the quarre-setup authors
// SPDX-License-Identifier: MIT

#include "platform/shared/key_decoder.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "support/key_printer.h"
#include "support/test_names.h"

namespace quarre::shared {
namespace {

using std::chrono::milliseconds;

// Feeds timed bytes to a KeyDecoder and compares the keys that come out with tables of expected
// keys. For the tables, decode builds a fresh decoder, hands it the reads in order of time, lets
// the clock expire an unfinished sequence where a case asks for it, and then drains the queue. The
// first table covers a plain terminal; the second runs the same bytes twice, outside a multiplexer
// and behind one. The tests at the end call the decoder directly, to check its deadline, the end
// of input, discarding, and keys taken between two reads.
constexpr Key ch(int code) { return Key{Key::Kind::Character, static_cast<std::uint8_t>(code)}; }
constexpr Key kLeft{Key::Kind::Left, 0};
// Stands for a sequence or an Alt combination that has no character of its own. It still counts as
// one key, so a test sees that the bytes were consumed and not passed on as letters.
constexpr Key kOther{Key::Kind::Other, 0};
// CR and LF both come out as code 13.
constexpr Key kEnterKey = ch(13);
// Bytes 127 and 8 both come out as code 8.
constexpr Key kBackspaceKey = ch(8);
constexpr Key kEscKey = ch(27);

// One read of the terminal: its bytes and when they arrived.
struct Read {
    // Milliseconds on the clock that the decoder is given, not the time since the previous read.
    int at_ms;
    std::string bytes;
};

struct Case {
    const char* name;
    std::vector<Read> reads;
    // When empty, the clock is not looked at again, and a sequence still unfinished after the last
    // read gives no key.
    std::optional<int> expire_at_ms;  // a look at the clock after the last read
    std::vector<Key> keys;
};

// "CSI D split after ESC: at 0 ms "\x1B", at 10 ms "[D" gives { Left }"
void PrintTo(const Case& c, std::ostream* out) {
    *out << c.name << ":";
    for (const Read& read : c.reads)
        *out << " at " << read.at_ms << " ms " << testing::PrintToString(read.bytes);
    if (c.expire_at_ms) *out << ", the clock at " << *c.expire_at_ms << " ms";
    *out << " gives " << testing::PrintToString(c.keys);
}

// Runs one whole stream through a new decoder, so nothing is carried over from one case to the
// next. The keys are taken out only after the last read and the optional look at the clock; the
// tests further down cover taking them out in between.
std::vector<Key> decode(const std::vector<Read>& reads, std::optional<int> expire_at_ms,
                        bool behind_multiplexer = false) {
    KeyDecoder decoder(behind_multiplexer);
    for (const Read& read : reads) {
        // The bytes become unsigned here. Where char is signed, "\xc3" holds a negative value, and
        // the decoder must see 0xC3.
        std::vector<std::uint8_t> bytes(read.bytes.begin(), read.bytes.end());
        decoder.feed(bytes, milliseconds(read.at_ms));
    }
    // Without this call, a lone Esc as the last byte would stay undecided, since feeding is the
    // only other thing here that tells the decoder the time.
    if (expire_at_ms) decoder.expire(milliseconds(*expire_at_ms));
    std::vector<Key> keys;
    while (auto key = decoder.next()) keys.push_back(*key);
    return keys;
}

std::vector<Key> decode(const Case& c) { return decode(c.reads, c.expire_at_ms); }

// An unfinished sequence waits 50 ms from its latest byte: with bytes at 0 and 40, the clock at 89
// gives no key yet. A byte arriving after 50 ms settles an Esc as well, without a look at the
// clock. An LF straight after a CR belongs to the same Enter, even five seconds later, so CR LF LF
// gives two Enters and LF CR also two. Where a hex digit follows the Esc, the literal has to be
// split, because \x takes in as many hex digits as it finds.
const std::vector<Case> kCases = {
    // Plain bytes.
    {"letters", {{0, "ab1 ~"}}, {}, {ch('a'), ch('b'), ch('1'), ch(' '), ch('~')}},
    {"control bytes pass as codes", {{0, "\x03\x1a\t\x1c"}}, {}, {ch(3), ch(26), ch(9), ch(28)}},
    {"nul byte", {{0, std::string(1, '\0')}}, {}, {ch(0)}},
    {"high bytes one by one", {{0, "\xc3\xa9\xff"}}, {}, {ch(0xC3), ch(0xA9), ch(0xFF)}},

    // Enter.
    {"CR", {{0, "\r"}}, {}, {kEnterKey}},
    {"LF", {{0, "\n"}}, {}, {kEnterKey}},
    {"CR LF once", {{0, "\r\n"}}, {}, {kEnterKey}},
    {"CR LF split across reads", {{0, "\r"}, {5000, "\n"}}, {}, {kEnterKey}},
    {"CR CR twice", {{0, "\r\r"}}, {}, {kEnterKey, kEnterKey}},
    {"LF LF twice", {{0, "\n\n"}}, {}, {kEnterKey, kEnterKey}},
    {"CR LF LF", {{0, "\r\n\n"}}, {}, {kEnterKey, kEnterKey}},
    {"LF CR", {{0, "\n\r"}}, {}, {kEnterKey, kEnterKey}},
    {"CR x LF", {{0, "\rx\n"}}, {}, {kEnterKey, ch('x'), kEnterKey}},
    {"piped answers",
     {{0, "n\r\ncom2\n"}},
     {},
     {ch('n'), kEnterKey, ch('c'), ch('o'), ch('m'), ch('2'), kEnterKey}},

    // Backspace.
    {"DEL and BS", {{0, "\x7f\b"}}, {}, {ch(8), ch(8)}},

    // Left arrow.
    {"CSI D", {{0, "\x1b[D"}}, {}, {kLeft}},
    {"SS3 D", {{0, "\x1bOD"}}, {}, {kLeft}},
    {"CSI D split after ESC", {{0, "\x1b"}, {10, "[D"}}, {}, {kLeft}},
    {"CSI D split after [", {{0, "\x1b["}, {10, "D"}}, {}, {kLeft}},
    {"SS3 D split byte by byte", {{0, "\x1b"}, {20, "O"}, {40, "D"}}, {}, {kLeft}},
    {"left twice", {{0, "\x1b[D\x1b[D"}}, {}, {kLeft, kLeft}},
    {"ctrl left is no left", {{0, "\x1b[1;5D"}}, {}, {kOther}},
    {"CSI 1 D is no left", {{0, "\x1b[1D"}}, {}, {kOther}},

    // Lone Esc.
    {"ESC waits at 49 ms", {{0, "\x1b"}}, 49, {}},
    {"ESC counts at 50 ms", {{0, "\x1b"}}, 50, {kEscKey}},
    {"ESC then byte at 49 ms is Alt", {{0, "\x1b"}, {49, "x"}}, {}, {kOther}},
    {"ESC then byte at 50 ms", {{0, "\x1b"}, {50, "x"}}, {}, {kEscKey, ch('x')}},
    {"ESC ESC", {{0, "\x1b\x1b"}}, 50, {kEscKey, kEscKey}},
    {"ESC ESC [ D", {{0, "\x1b\x1b[D"}}, {}, {kEscKey, kLeft}},
    {"letters then ESC", {{0, "ab\x1b"}}, 50, {ch('a'), ch('b'), kEscKey}},

    // Sequences without a character: consumed whole, one key each.
    {"arrows", {{0, "\x1b[A\x1b[B\x1b[C\x1bOA"}}, {}, {kOther, kOther, kOther, kOther}},
    {"home end delete",
     {{0, "\x1b[H\x1b[F\x1b[3~\x1b[1~\x1b[4~"}},
     {},
     {kOther, kOther, kOther, kOther, kOther}},
    {"function keys",
     {{0, "\x1bOP\x1b[15~\x1b[24~\x1b[[A\x1b[[E"}},
     {},
     {kOther, kOther, kOther, kOther, kOther}},
    {"modified keys", {{0, "\x1b[1;2P\x1b[3;5~\x1bO5D"}}, {}, {kOther, kOther, kOther}},
    {"private parameters", {{0, "\x1b[?1;2c"}}, {}, {kOther}},
    {"sequence then letter", {{0, "\x1b[Ax"}}, {}, {kOther, ch('x')}},
    {"long sequence split", {{0, "\x1b[1"}, {10, "5"}, {20, "~z"}}, {}, {kOther, ch('z')}},
    {"unfinished CSI waits", {{0, "\x1b[1;"}}, 49, {}},
    {"unfinished CSI times out", {{0, "\x1b[1;"}}, 50, {kOther}},
    {"wait restarts with each byte", {{0, "\x1b["}, {40, "1"}}, 89, {}},
    {"CSI cut by Enter", {{0, "\x1b[1\r"}}, {}, {kOther, kEnterKey}},
    {"CSI cut by ESC", {{0, "\x1b[\x1b[D"}}, {}, {kOther, kLeft}},

    // Alt combinations.
    {"Alt letter",
     {{0,
       "\x1b"
       "a"}},
     {},
     {kOther}},
    {"Alt digit then letter",
     {{0,
       "\x1b"
       "1b"}},
     {},
     {kOther, ch('b')}},
    {"Alt backspace", {{0, "\x1b\x7f"}}, {}, {kOther}},
    {"Alt high byte", {{0, "\x1b\xc3"}}, {}, {kOther}},
    {"Alt [ cut short", {{0, "\x1b["}}, 50, {kOther}},
    {"Alt O cut short", {{0, "\x1bO"}}, 50, {kOther}},
};

class KeyDecoderCases : public testing::TestWithParam<Case> {};

// A case that expects no keys passes when the decoder is still waiting, so 49 and 50 ms stand side
// by side in the table to pin down the moment when the wait ends.
TEST_P(KeyDecoderCases, DecodesTheStream) { EXPECT_EQ(decode(GetParam()), GetParam().keys); }

INSTANTIATE_TEST_SUITE_P(Streams, KeyDecoderCases, testing::ValuesIn(kCases), named_by(&Case::name));

// The same bytes outside a multiplexer and behind one (tmux, GNU screen),
// which holds an Esc and sends it together with the next key.
struct MultiplexerCase {
    const char* name;
    std::vector<Read> reads;
    std::optional<int> expire_at_ms;
    // The keys expected from a plain terminal, where an Esc and a byte close behind it are one Alt
    // combination.
    std::vector<Key> outside;
    // The keys expected behind a multiplexer, where the same two bytes may be two separate key
    // presses.
    std::vector<Key> inside;
};

// googletest finds this function through the namespace of its argument, so it has to stay in the
// one that holds the type. It prints the reads with both results, since a failure may concern just
// one of the two modes.
void PrintTo(const MultiplexerCase& c, std::ostream* out) {
    *out << c.name << ":";
    for (const Read& read : c.reads)
        *out << " at " << read.at_ms << " ms " << testing::PrintToString(read.bytes);
    if (c.expire_at_ms) *out << ", the clock at " << *c.expire_at_ms << " ms";
    *out << " gives " << testing::PrintToString(c.outside) << " outside, " << testing::PrintToString(c.inside)
         << " inside";
}

// Behind a multiplexer, an Esc is split from a printable byte, Enter or Backspace, but ESC [ still
// opens a sequence, and other control bytes and those from 128 up still make an Alt combination.
// ESC O is a key when A to D, F, H or P to S follows; otherwise the bytes are typed ones, so ESC O
// 5 D gives four keys inside and one outside. In ESC CR LF, the split CR is an Enter and swallows
// the LF; outside, the CR goes into the combination, and the LF is an Enter of its own.
const std::vector<MultiplexerCase> kMultiplexerCases = {
    // Esc and a printable byte at once: Esc then that key behind a multiplexer.
    {"ESC 3",
     {{0,
       "\x1b"
       "3"}},
     {},
     {kOther},
     {kEscKey, ch('3')}},
    {"com ESC 3 Enter",
     {{0,
       "com\x1b"
       "3\r"}},
     {},
     {ch('c'), ch('o'), ch('m'), kOther, kEnterKey},
     {ch('c'), ch('o'), ch('m'), kEscKey, ch('3'), kEnterKey}},
    {"ESC letter",
     {{0,
       "\x1b"
       "x"}},
     {},
     {kOther},
     {kEscKey, ch('x')}},
    {"ESC blank", {{0, "\x1b "}}, {}, {kOther}, {kEscKey, ch(' ')}},
    {"ESC tilde", {{0, "\x1b~"}}, {}, {kOther}, {kEscKey, ch('~')}},
    {"ESC capital letter",
     {{0,
       "\x1b"
       "A"}},
     {},
     {kOther},
     {kEscKey, ch('A')}},
    {"ESC then byte at 49 ms", {{0, "\x1b"}, {49, "3"}}, {}, {kOther}, {kEscKey, ch('3')}},
    {"ESC then byte at 50 ms", {{0, "\x1b"}, {50, "3"}}, {}, {kEscKey, ch('3')}, {kEscKey, ch('3')}},
    {"ESC 3 then more letters",
     {{0,
       "\x1b"
       "34"}},
     {},
     {kOther, ch('4')},
     {kEscKey, ch('3'), ch('4')}},
    // The arrow and function key sequences stay as they are.
    {"CSI D", {{0, "\x1b[D"}}, {}, {kLeft}, {kLeft}},
    {"SS3 D", {{0, "\x1bOD"}}, {}, {kLeft}, {kLeft}},
    {"CSI A", {{0, "\x1b[A"}}, {}, {kOther}, {kOther}},
    {"SS3 P", {{0, "\x1bOP"}}, {}, {kOther}, {kOther}},
    {"modified left", {{0, "\x1b[1;3D"}}, {}, {kOther}, {kOther}},
    {"ESC [ cut short", {{0, "\x1b["}}, 50, {kOther}, {kOther}},
    {"ESC O cut short", {{0, "\x1bO"}}, 50, {kOther}, {kOther}},
    // Esc twice, and a lone Esc: as before.
    {"ESC ESC", {{0, "\x1b\x1b"}}, 50, {kEscKey, kEscKey}, {kEscKey, kEscKey}},
    {"ESC ESC 3",
     {{0,
       "\x1b\x1b"
       "3"}},
     {},
     {kEscKey, kOther},
     {kEscKey, kEscKey, ch('3')}},
    {"lone ESC waits", {{0, "\x1b"}}, 49, {}, {}},
    {"lone ESC counts", {{0, "\x1b"}}, 50, {kEscKey}, {kEscKey}},
    // Esc and Enter or Backspace at once: Esc then that key behind a
    // multiplexer, an Alt combination elsewhere.
    {"ESC DEL", {{0, "\x1b\x7f"}}, {}, {kOther}, {kEscKey, kBackspaceKey}},
    {"ESC BS", {{0, "\x1b\b"}}, {}, {kOther}, {kEscKey, kBackspaceKey}},
    {"ESC CR", {{0, "\x1b\r"}}, {}, {kOther}, {kEscKey, kEnterKey}},
    {"ESC LF", {{0, "\x1b\n"}}, {}, {kOther}, {kEscKey, kEnterKey}},
    {"ESC CR LF", {{0, "\x1b\r\n"}}, {}, {kOther, kEnterKey}, {kEscKey, kEnterKey}},
    {"ESC CR then LF", {{0, "\x1b\r"}, {5000, "\n"}}, {}, {kOther, kEnterKey}, {kEscKey, kEnterKey}},
    {"ESC then CR at 49 ms", {{0, "\x1b"}, {49, "\r"}}, {}, {kOther}, {kEscKey, kEnterKey}},
    {"com ESC DEL ESC CR",
     {{0, "com\x1b\x7f\x1b\r"}},
     {},
     {ch('c'), ch('o'), ch('m'), kOther, kOther},
     {ch('c'), ch('o'), ch('m'), kEscKey, kBackspaceKey, kEscKey, kEnterKey}},
    // ESC O and a byte that ends none of the multiplexer's own ESC O keys:
    // Esc, then O and that byte typed.
    {"ESC O d",
     {{0,
       "\x1bO"
       "d"}},
     {},
     {kOther},
     {kEscKey, ch('O'), ch('d')}},
    {"ESC O d split", {{0, "\x1bO"}, {20, "d"}}, {}, {kOther}, {kEscKey, ch('O'), ch('d')}},
    {"ESC O d then letters",
     {{0,
       "\x1bO"
       "ff"}},
     {},
     {kOther, ch('f')},
     {kEscKey, ch('O'), ch('f'), ch('f')}},
    {"ESC O next to the multiplexer's final bytes",
     {{0, "\x1bO@\x1bOE\x1bOG\x1bOI\x1bOO\x1bOT\x1bOa"}},
     {},
     {kOther, kOther, kOther, kOther, kOther, kOther, kOther},
     {kEscKey, ch('O'), ch('@'), kEscKey, ch('O'), ch('E'), kEscKey, ch('O'), ch('G'), kEscKey, ch('O'),
      ch('I'), kEscKey, ch('O'), ch('O'), kEscKey, ch('O'), ch('T'), kEscKey, ch('O'), ch('a')}},
    {"ESC O digit",
     {{0,
       "\x1bO"
       "5D"}},
     {},
     {kOther},
     {kEscKey, ch('O'), ch('5'), ch('D')}},
    {"ESC O blank", {{0, "\x1bO "}}, {}, {kOther, ch(' ')}, {kEscKey, ch('O'), ch(' ')}},
    {"ESC O CR", {{0, "\x1bO\r"}}, {}, {kOther, kEnterKey}, {kEscKey, ch('O'), kEnterKey}},
    {"ESC O DEL", {{0, "\x1bO\x7f"}}, {}, {kOther, kBackspaceKey}, {kEscKey, ch('O'), kBackspaceKey}},
    {"ESC O then CSI D", {{0, "\x1bO\x1b[D"}}, {}, {kOther, kLeft}, {kEscKey, ch('O'), kLeft}},
    {"ESC O ESC", {{0, "\x1bO\x1b"}}, 50, {kOther, kEscKey}, {kEscKey, ch('O'), kEscKey}},
    // The ESC O keys a multiplexer sends stay keys.
    {"SS3 keys a multiplexer sends",
     {{0, "\x1bOA\x1bOB\x1bOC\x1bOF\x1bOH\x1bOP\x1bOQ\x1bOR\x1bOS"}},
     {},
     {kOther, kOther, kOther, kOther, kOther, kOther, kOther, kOther, kOther},
     {kOther, kOther, kOther, kOther, kOther, kOther, kOther, kOther, kOther}},
    {"SS3 D split", {{0, "\x1bO"}, {20, "D"}}, {}, {kLeft}, {kLeft}},
    // Nothing else after the ESC: an Alt combination everywhere.
    {"ESC control byte", {{0, "\x1b\x03"}}, {}, {kOther}, {kOther}},
    {"ESC tab", {{0, "\x1b\t"}}, {}, {kOther}, {kOther}},
    {"ESC byte 128", {{0, "\x1b\x80"}}, {}, {kOther}, {kOther}},
    {"ESC byte 255 then a letter",
     {{0,
       "\x1b\xff"
       "a"}},
     {},
     {kOther, ch('a')},
     {kOther, ch('a')}},
};

class KeyDecoderBehindAMultiplexer : public testing::TestWithParam<MultiplexerCase> {};

TEST_P(KeyDecoderBehindAMultiplexer, DecodesTheStream) {
    const MultiplexerCase& c = GetParam();
    // Each call builds its own decoder, so the two modes cannot affect each other, and EXPECT lets
    // the second be checked when the first fails.
    EXPECT_EQ(decode(c.reads, c.expire_at_ms, false), c.outside) << "outside a multiplexer";
    EXPECT_EQ(decode(c.reads, c.expire_at_ms, true), c.inside) << "behind a multiplexer";
}

INSTANTIATE_TEST_SUITE_P(Streams, KeyDecoderBehindAMultiplexer, testing::ValuesIn(kMultiplexerCases),
                         named_by(&MultiplexerCase::name));

// The deadline tells a caller how long it may wait for input before it has to let the decoder
// expire. It exists while a sequence is open and moves on with each byte.
TEST(KeyDecoder, DeadlineOnlyWhileASequenceIsUnfinished) {
    KeyDecoder decoder;
    EXPECT_EQ(decoder.deadline(), std::nullopt);
    const std::uint8_t esc[] = {27};
    decoder.feed(esc, milliseconds(1000));
    // 1000 + 50: the wait counts from the arrival of the Esc.
    EXPECT_EQ(decoder.deadline(), milliseconds(1050));
    const std::uint8_t bracket[] = {'['};
    // The bracket comes 20 ms before the deadline, so the sequence goes on and the wait starts
    // anew: 1030 + 50 = 1080.
    decoder.feed(bracket, milliseconds(1030));
    EXPECT_EQ(decoder.deadline(), milliseconds(1080));
    const std::uint8_t final_byte[] = {'D'};
    decoder.feed(final_byte, milliseconds(1040));
    // The final byte completes the sequence. A key is waiting in the queue now, but that alone
    // sets no deadline.
    EXPECT_EQ(decoder.deadline(), std::nullopt);
    EXPECT_EQ(decoder.next(), kLeft);
}

TEST(KeyDecoder, EndOfInputSettlesALoneEsc) {
    KeyDecoder decoder;
    const std::uint8_t bytes[] = {'a', 27};
    decoder.feed(bytes, milliseconds(0));
    // No further byte can follow at the end of the input, so the Esc becomes a key at once,
    // without its 50 ms. The letter before it stays queued and comes out first.
    decoder.finish();
    EXPECT_EQ(decoder.next(), ch('a'));
    EXPECT_EQ(decoder.next(), kEscKey);
    EXPECT_EQ(decoder.next(), std::nullopt);
    EXPECT_EQ(decoder.deadline(), std::nullopt);
}

TEST(KeyDecoder, DiscardDropsQueuedKeysAndAnUnfinishedSequence) {
    KeyDecoder decoder;
    // Two finished keys and the start of a sequence, so that discarding has both kinds of state to
    // clear.
    const std::uint8_t bytes[] = {'a', 'b', 27, '['};
    decoder.feed(bytes, milliseconds(0));
    // Makes sure that there was something to drop; otherwise the checks after discarding would
    // prove nothing.
    ASSERT_TRUE(decoder.has_key());
    decoder.discard();
    EXPECT_FALSE(decoder.has_key());
    EXPECT_EQ(decoder.deadline(), std::nullopt);
    // What comes next is read fresh, not as the rest of the dropped sequence.
    const std::uint8_t more[] = {'D'};
    // Only 10 ms have passed, well within the wait. Had the ESC [ survived, this D would complete
    // it and come out as Left.
    decoder.feed(more, milliseconds(10));
    EXPECT_EQ(decoder.next(), ch('D'));
}

// A CR and its LF arrive in two reads three seconds apart, with a key taken out in between. The
// decoder has to remember the CR beyond both, or the LF would give a second Enter.
TEST(KeyDecoder, KeysStayQueuedInOrderAcrossReads) {
    KeyDecoder decoder;
    const std::uint8_t first[] = {'x', '\r'};
    const std::uint8_t second[] = {'\n', 'y'};
    decoder.feed(first, milliseconds(0));
    // Takes the x and leaves the Enter queued, so the next read adds to a queue that is not empty.
    EXPECT_EQ(decoder.next(), ch('x'));
    decoder.feed(second, milliseconds(3000));
    // This is the Enter of the first read. The LF that opened the second gave no key, so y follows
    // directly and then the queue is empty.
    EXPECT_EQ(decoder.next(), kEnterKey);
    EXPECT_EQ(decoder.next(), ch('y'));
    EXPECT_EQ(decoder.next(), std::nullopt);
}

}  // namespace
}  // namespace quarre::shared
