#pragma once
// Test support for writers that must keep the old file when the disk fills
// up: a write beyond the limit fails with EFBIG, as on a full disk, rather
// than end the process with SIGXFSZ.

#include <cstddef>
#include <functional>

namespace platform::testing {

// Runs write with every file of this process limited to bytes, and answers
// what it answered; true, without running it, when no limit can be set (a
// test that expects the write to fail then fails).
bool WithFileSizeLimit(std::size_t bytes, const std::function<bool()>& write);

}  // namespace platform::testing
