/*
 * Lowers the file size limit around one call of write, then restores the limit and the signal
 * handling.
 */
#include "platform/testing/file_limits.h"

#include <signal.h>
#include <sys/resource.h>

namespace platform::testing {

bool WithFileSizeLimit(std::size_t bytes, const std::function<bool()>& write) {
    struct rlimit saved {};
    if (getrlimit(RLIMIT_FSIZE, &saved) != 0) return true;
    struct sigaction ignore {}, previous {};
    ignore.sa_handler = SIG_IGN;
    sigaction(SIGXFSZ, &ignore, &previous);
    struct rlimit small = saved;
    // Only the soft limit drops: an unprivileged process can't raise a lowered hard limit again.
    small.rlim_cur = bytes;
    const bool limited = setrlimit(RLIMIT_FSIZE, &small) == 0;
    const bool written = !limited || write();
    setrlimit(RLIMIT_FSIZE, &saved);
    sigaction(SIGXFSZ, &previous, nullptr);
    return written;
}

}  // namespace platform::testing
