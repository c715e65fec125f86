#pragma once
// The one lock of the world model.
//
// Several threads read and change the world: the field's render, motion,
// animation and message threads, the network thread and the path resolver.
// A thread holds this lock while it walks a map's thing array or one of the
// lists that point at things, and every change that could leave another
// thread with a dangling pointer (growing the thing array, adding things,
// unlinking and freeing them, swapping a thing's model) is made under it.
//
// The lock is recursive, so a world operation may call another one. It is
// never held across a wait on another thread: a pause handshake releases it
// before it waits for the acknowledgement.

#include <mutex>

namespace zarvo {

std::recursive_mutex& WorldLock();

using TWorldLockGuard = std::lock_guard<std::recursive_mutex>;

}  // namespace zarvo
