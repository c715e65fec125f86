#include "platform/thread.h"

#include <cstdio>
#include <exception>

namespace platform {

Thread::~Thread() { Join(kInfinite); }

bool Thread::Start(std::function<void()> body) {
    if (thread_.joinable()) return false;
    ended_.Reset();
    thread_ = std::thread([this, body = std::move(body)] {
        try {
            body();
        } catch (const std::exception& e) {
            std::fprintf(stderr, "thread ended by an exception: %s\n", e.what());
        } catch (...) {
            std::fprintf(stderr, "thread ended by an unknown exception\n");
        }
        ended_.Set();
    });
    return true;
}

bool Thread::Join(int timeoutMs) {
    if (!thread_.joinable()) return true;
    if (thread_.get_id() == std::this_thread::get_id()) return false;
    if (WaitForOne(ended_, timeoutMs) != 0) return false;
    thread_.join();
    return true;
}

}  // namespace platform
