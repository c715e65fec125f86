#include "client/world/world_lock.h"

namespace zarvo {

std::recursive_mutex& WorldLock() {
    // A function-local object: built on first use, never by a static
    // constructor of the library.
    static std::recursive_mutex lock;
    return lock;
}

}  // namespace zarvo
