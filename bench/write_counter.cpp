// libquarre_bench_writes.so: counts the write() and writev() calls a program
// makes to a terminal, so that a benchmark knows how many frames it sent
// without tracing it. Loaded with LD_PRELOAD; QUARRE_BENCH_WRITES names a file
// of at least sizeof(WriteCount) bytes that the benchmark maps too and reads
// while the program runs. Without it the calls are only passed on.
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/syscall.h>
#include <sys/uio.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>

#include "write_count.h"

namespace {

quarre::bench::WriteCount* shared_count = nullptr;

__attribute__((constructor)) void map_count() {
    const char* path = std::getenv(quarre::bench::kWriteCountVariable);
    if (path == nullptr) return;
    const int fd = open(path, O_RDWR | O_CLOEXEC);
    if (fd < 0) return;
    void* memory =
        mmap(nullptr, sizeof(quarre::bench::WriteCount), PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
    close(fd);
    if (memory != MAP_FAILED) shared_count = static_cast<quarre::bench::WriteCount*>(memory);
}

void count(int fd, ssize_t written) {
    if (shared_count == nullptr || written < 0 || isatty(fd) == 0) return;
    __atomic_add_fetch(&shared_count->writes, 1, __ATOMIC_RELAXED);
    __atomic_add_fetch(&shared_count->bytes, static_cast<std::uint64_t>(written), __ATOMIC_RELAXED);
}

}  // namespace

// The calls go straight to the kernel, as the C library's own would.
extern "C" ssize_t write(int fd, const void* buffer, size_t length) {
    const auto written = static_cast<ssize_t>(syscall(SYS_write, fd, buffer, length));
    count(fd, written);
    return written;
}

extern "C" ssize_t writev(int fd, const iovec* vectors, int vector_count) {
    const auto written = static_cast<ssize_t>(syscall(SYS_writev, fd, vectors, vector_count));
    count(fd, written);
    return written;
}
