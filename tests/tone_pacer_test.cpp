#include "foundation/tone_pacer.h"

#include <gtest/gtest.h>

#include <chrono>
#include <vector>

namespace vorn {
namespace {

using namespace std::chrono_literals;
using Clock = TonePacer::Clock;

constexpr auto bell_spacing = 300ms;
const Clock::time_point t0 = Clock::time_point{} + 1h;

// Every tone the pacer lets sound, with its start counted from t0 in milliseconds.
struct Sounded {
    int hz;
    long long at_ms;
    friend bool operator==(const Sounded&, const Sounded&) = default;
};

std::vector<Sounded> play_out(TonePacer& pacer) {
    std::vector<Sounded> out;
    while (const auto start = pacer.next_start()) {
        EXPECT_FALSE(pacer.take_due(*start - 1ms)) << "a tone sounded before its time";
        const auto tone = pacer.take_due(*start);
        out.push_back(
            {tone->hz,
             std::chrono::duration_cast<std::chrono::milliseconds>(tone->start - t0).count()});
    }
    return out;
}

struct Pair {
    int first_hz, second_hz, ticks;
};

TEST(TonePacer, EachToneOfAPairSoundsAfterTheOneBefore) {
    for (const Pair pair : {Pair{3000, 1000, 2}, Pair{2000, 200, 1}, Pair{100, 100, 1}}) {
        SCOPED_TRACE(pair.first_hz);
        // A speaker of its own: the second tone starts when the first has had its length.
        TonePacer speaker;
        ASSERT_TRUE(speaker.request(pair.first_hz, pair.ticks, t0));
        ASSERT_TRUE(speaker.request(pair.second_hz, pair.ticks, t0));
        const long long length = pair.ticks == 2 ? 109 : 54;  // 2 ticks 109.9 ms, 1 tick 54.9
        EXPECT_EQ(play_out(speaker),
                  (std::vector<Sounded>{{pair.first_hz, 0}, {pair.second_hz, length}}));
        // Only the bell: the second rings a whole spacing after the first.
        TonePacer bell(bell_spacing);
        ASSERT_TRUE(bell.request(pair.first_hz, pair.ticks, t0));
        ASSERT_TRUE(bell.request(pair.second_hz, pair.ticks, t0 + 1ms));
        EXPECT_EQ(play_out(bell),
                  (std::vector<Sounded>{{pair.first_hz, 0}, {pair.second_hz, 300}}));
    }
}

TEST(TonePacer, AToneAfterAQuietTimeSoundsAtOnce) {
    TonePacer bell(bell_spacing);
    bell.request(2000, 1, t0);
    EXPECT_TRUE(bell.take_due(t0));
    bell.request(1000, 1, t0 + 100ms);  // the bell before is too recent
    EXPECT_EQ(bell.next_start(), t0 + 300ms);
    EXPECT_TRUE(bell.take_due(t0 + 300ms));
    bell.request(1000, 1, t0 + 2s);
    EXPECT_EQ(bell.next_start(), t0 + 2s);
}

TEST(TonePacer, ABurstOfOneRefusalSoundsABoundedNumberOfTimes) {
    // A paste of 2,000 refused characters, a held key repeating 30 times a second for 5 s:
    // two tones each, however long the burst lasts.
    for (const auto gap : {std::chrono::microseconds(100), std::chrono::microseconds(33000)}) {
        TonePacer bell(bell_spacing);
        int sounded = 0;
        for (int i = 0; i < 2000; ++i) {
            const auto now = t0 + gap * i;
            if (now > t0 + 5s) break;
            bell.request(100, 1, now);
            while (bell.take_due(now)) ++sounded;
        }
        sounded += static_cast<int>(play_out(bell).size());
        EXPECT_EQ(sounded, TonePacer::burst_tones) << gap.count();
    }
    // Another tone after the burst, and the same one after a quiet time, sound again.
    TonePacer bell(bell_spacing);
    for (int i = 0; i < 50; ++i) bell.request(0, 0, t0 + i * 1ms);
    EXPECT_TRUE(bell.request(1000, 1, t0 + 50ms));
    EXPECT_TRUE(bell.request(0, 0, t0 + 2s));
    EXPECT_EQ(play_out(bell), (std::vector<Sounded>{{0, 0}, {0, 300}, {1000, 600}, {0, 2000}}));
}

TEST(TonePacer, NoMoreThanAFewWaitAndNoLengthIsNoTone) {
    TonePacer bell(bell_spacing);
    EXPECT_FALSE(bell.request(1000, 0, t0));
    int taken = 0;
    for (int i = 0; i < 100; ++i) taken += bell.request(100 + i, 1, t0) ? 1 : 0;
    EXPECT_EQ(taken, static_cast<int>(TonePacer::most_waiting));
}

}  // namespace
}  // namespace vorn
