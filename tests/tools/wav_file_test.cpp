#include "tools/wav_file.h"

#include "common/test_files.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <new>
#include <string>
#include <vector>

// The largest block asked of operator new while a test watches: a reader's
// own buffers must stay in proportion to the file, not to what its header
// claims.
namespace {
std::atomic<bool> watching{false};
std::atomic<std::size_t> largest{0};
} // namespace

void* operator new(std::size_t n) {
    if (watching.load(std::memory_order_relaxed)) {
        std::size_t seen = largest.load(std::memory_order_relaxed);
        while (n > seen && !largest.compare_exchange_weak(seen, n)) {
        }
    }
    if (void* p = std::malloc(n > 0 ? n : 1)) return p;
    throw std::bad_alloc();
}
// GCC takes the replaced pair for a mismatch of new and free.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
#endif
void operator delete(void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic pop
#endif

namespace {

TEST(WavFile, ManyChannelsTakeNoMoreMemoryThanTheirSamples) {
    test_files::TempDir dir("tavril_wav_memory");
    struct Case {
        int channels;
        int frames;
        int loud; // the channel that carries the signal
    };
    for (const Case c : {Case{256, 3, 17}, Case{64, 40, 63}, Case{2, 1, 0}}) {
        std::vector<float> samples;
        for (int f = 0; f < c.frames; ++f)
            for (int ch = 0; ch < c.channels; ++ch)
                samples.push_back(ch == c.loud ? (f % 2 ? 0.5f : -0.5f) : 0.01f);
        const auto path = dir.path() / "many.wav";
        std::string error;
        ASSERT_TRUE(write_wav(path, samples, c.channels, 8000, WavFormat::float32, error)) << error;

        std::vector<float> back;
        int rate = 0;
        largest = 0;
        watching = true;
        const bool read = read_wav_channel(path, back, rate, error);
        watching = false;
        ASSERT_TRUE(read) << error;
        EXPECT_EQ(rate, 8000);
        ASSERT_EQ(back.size(), static_cast<std::size_t>(c.frames)) << c.channels;
        for (int f = 0; f < c.frames; ++f) EXPECT_EQ(back[f], f % 2 ? 0.5f : -0.5f);
        // At most one read's worth of samples of every channel, far less than
        // 65 536 frames of each.
        EXPECT_LE(largest.load(), std::size_t{1} << 18) << c.channels << " channels";
    }
}

// The same samples give the same file, whenever it is written: a float file
// carries no chunk stamped with the time (libsndfile's PEAK chunk).
TEST(WavFile, FloatFilesHoldNoTimeOfWriting) {
    test_files::TempDir dir("tavril_wav_time");
    const std::vector<float> samples = {0.5f, -0.05f, -0.5f, 0.05f};
    const auto path = dir.path() / "f.wav";
    std::string error;
    ASSERT_TRUE(write_wav(path, samples, 2, 8000, WavFormat::float32, error)) << error;
    const std::vector<uint8_t> file = test_files::read_file(path);
    ASSERT_GE(file.size(), 12u);
    ASSERT_EQ(std::string(file.begin(), file.begin() + 4), "RIFF");
    std::vector<std::string> chunks;
    for (std::size_t at = 12; at + 8 <= file.size();) {
        chunks.emplace_back(file.begin() + static_cast<std::ptrdiff_t>(at),
                            file.begin() + static_cast<std::ptrdiff_t>(at + 4));
        const uint32_t size = file[at + 4] | file[at + 5] << 8 | file[at + 6] << 16 |
                              static_cast<uint32_t>(file[at + 7]) << 24;
        at += 8 + size + (size & 1);
    }
    EXPECT_EQ(chunks.back(), "data");
    EXPECT_EQ(std::count(chunks.begin(), chunks.end(), "PEAK"), 0);
    std::vector<float> back;
    int rate = 0;
    ASSERT_TRUE(read_wav_channel(path, back, rate, error)) << error;
    EXPECT_EQ(back, (std::vector<float>{0.5f, -0.5f})); // the louder channel
}

} // namespace
