/*
 * Checks the synthesized music clip for length, finite samples, level, quiet ends and
 * repeatability, and that adding it to the resources twice keeps the first clip.
 */
#include "assets/music_loop.h"

#include <algorithm>
#include <cmath>

#include <gtest/gtest.h>

#include "platform/engine/resources.h"

namespace tessellon {
namespace {

TEST(MusicLoopTest, SixteenBarsThatStartAndEndInSilenceAndPeakBelowClipping) {
    const AudioClip clip = MusicLoop::Synthesize();
    EXPECT_EQ(clip.channels, 1);
    EXPECT_EQ(clip.frequency, MusicLoop::Frequency);
    // 16 bars of 4 beats at 96 beats a minute: 64 * 60 / 96 = 40 seconds.
    EXPECT_NEAR(clip.length(), 16 * 4 * 60.0f / 96.0f, 0.01f);
    float peak = 0;
    for (float s : clip.samples) {
        ASSERT_TRUE(std::isfinite(s));
        peak = std::max(peak, std::abs(s));
    }
    EXPECT_NEAR(peak, 0.8f, 1e-4f);
    EXPECT_LT(std::abs(clip.samples.front()), 0.01f);
    EXPECT_LT(std::abs(clip.samples.back()), 0.01f) << "the loop has no seam";
    EXPECT_EQ(MusicLoop::Synthesize().samples, clip.samples) << "deterministic";
}

TEST(MusicLoopTest, IsAddedOnceUnderItsPath) {
    Resources resources;
    MusicLoop::AddTo(resources);
    auto first = resources.Load<AudioClip>(MusicLoop::DefaultPath);
    ASSERT_NE(first, nullptr);
    MusicLoop::AddTo(resources);
    // Comparing pointers shows that the second call did not replace the loaded clip.
    EXPECT_EQ(resources.Load<AudioClip>(MusicLoop::DefaultPath), first);
}

}  // namespace
}  // namespace tessellon
