#include "platform/posix/standard_descriptors.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <system_error>

namespace quarre::posix {

void open_missing_standard_descriptors() {
    for (int fd = STDIN_FILENO; fd <= STDERR_FILENO; ++fd) {
        if (::fcntl(fd, F_GETFD) >= 0 || errno != EBADF) continue;
        // The lowest free number is this one: those below it are open.
        int opened = ::open("/dev/null", fd == STDIN_FILENO ? O_RDONLY : O_WRONLY);
        if (opened < 0) throw std::system_error(errno, std::generic_category(), "/dev/null");
        if (opened != fd) {
            ::close(opened);
            throw std::system_error(EBADF, std::generic_category(), "standard descriptors");
        }
    }
}

}  // namespace quarre::posix
