// What the write counter (write_counter.cpp) shares with the benchmark.
#pragma once

#include <cstdint>

namespace quarre::bench {

inline constexpr const char* kWriteCountVariable = "QUARRE_BENCH_WRITES";

struct WriteCount {
    std::uint64_t writes;  // write() and writev() calls to a terminal
    std::uint64_t bytes;   // what they stored
};

}  // namespace quarre::bench
