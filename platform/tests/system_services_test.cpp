/*
 * Checks the replaceable clock and dice: a scripted fake installed for a scope, and the real
 * services, whose dice repeat for equal seeds.
 */
#include "platform/system_services.h"

#include <gtest/gtest.h>

namespace platform {
namespace {

TEST(SystemServices, FakeDrivesTimeAndDice) {
    FakeSystemServices fake;
    {
        ScopedServices scope(fake);
        fake.SetTick(0xFFFFFFF0u);
        EXPECT_EQ(GetTickCount(), 0xFFFFFFF0u);
        // 0xFFFFFFF0 + 0x20 is 0x100000010, of which 32 bits keep 0x10.
        fake.Advance(0x20);
        EXPECT_EQ(GetTickCount(), 0x10u) << "the tick wraps at 32 bits";

        fake.QueueRandom(5);
        fake.QueueRandom(23);
        // Queued values are brought into the range asked for: 23 becomes 3 for a range of 20, and
        // -1 becomes 5 for a range of 6.
        fake.QueueRandom(-1);
        EXPECT_EQ(Random(20), 5);
        EXPECT_EQ(Random(20), 3);
        EXPECT_EQ(Random(6), 5);
        EXPECT_EQ(Random(0), 0);
    }
    EXPECT_NE(&Services(), &fake) << "the real services are back";
}

TEST(SystemServices, SeededDiceRepeatAndStayInRange) {
    RealSystemServices a, b;
    a.Seed(42);
    b.Seed(42);
    for (int i = 0; i < 200; ++i) {
        int x = a.Random(6);
        EXPECT_EQ(x, b.Random(6));
        EXPECT_GE(x, 0);
        EXPECT_LT(x, 6);
        double f = a.RandomFloat();
        // Drawn only to keep b in step with a, so that the next Random calls still agree.
        b.RandomFloat();
        EXPECT_GE(f, 0.0);
        EXPECT_LT(f, 1.0);
    }
    EXPECT_EQ(a.Random(-3), 0);
}

TEST(SystemServices, RealTickMovesForward) {
    RealSystemServices real;
    std::uint32_t t0 = real.TickCount();
    std::uint32_t t1 = real.TickCount();
    // The unsigned difference stays right across a wrap, while a step backwards would give a huge
    // value and fail.
    EXPECT_LE(std::uint32_t(t1 - t0), 1000u);
}

}  // namespace
}  // namespace platform
