/*
 * Feeds small hand-worked buffers to a real AudioConverter and compares the samples and pieces
 * that reach a real queue. The converter averages the channels of a frame, resamples to 24 kHz by
 * weighting frames by their overlap, rounds to 16-bit samples and queues them in pieces of at most
 * 4,800 bytes. The resampler's remainder lives on between buffers, so the order of feeds matters
 * within one Harness. A piece that cannot be queued shows up as capture_failed in the shared
 * flags.
 */
#include "dictation/audio_conversion.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <limits>
#include <string>
#include <variant>
#include <vector>

#include "dictation/allocation_counter.h"

namespace sormavine {
namespace {

constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
constexpr float kInf = std::numeric_limits<float>::infinity();

using Buffer = std::variant<std::vector<float>, std::vector<std::int16_t>, std::vector<std::uint16_t>>;

struct Output {
    std::vector<std::int16_t> samples;
    std::vector<std::size_t> pieces;  // byte size of every queued piece, in order
};

// A converter writing into a real queue, and what came out of it.
struct Harness {
    explicit Harness(std::uint32_t channels, std::uint32_t rate)
        : queue(*make_audio_queue()),
          flags(std::make_shared<CaptureFlags>()),
          converter(channels, rate, std::move(queue.sender), flags) {}

    void feed(const Buffer& buffer) {
        // Visiting picks the overload for the buffer's sample type. The conversion runs inside
        // this call, so its pieces are queued when feed returns.
        std::visit([&](const auto& v) { converter.on_input_data(InputSamples(std::span(v.data(), v.size()))); },
                   buffer);
    }

    Output drain() {
        Output out;
        AudioChunk chunk;
        // Stops at Empty, because the converter keeps the sender open and the queue would not
        // report Closed.
        while (queue.receiver.try_take(chunk) == TakeResult::Chunk) {
            out.pieces.push_back(chunk.size);
            for (std::size_t i = 0; i + 1 < chunk.size; i += 2) {
                // The low byte comes first: 0x01 and 0x80 give 0x8001, which is -32767.
                out.samples.push_back(static_cast<std::int16_t>(chunk.data[i] | (chunk.data[i + 1] << 8)));
            }
        }
        return out;
    }

    // Declared before the converter on purpose. Members are initialised in declaration order, and
    // the converter's initialiser takes the sender out of this queue and a reference to the flags.
    AudioQueue queue;
    std::shared_ptr<CaptureFlags> flags;
    AudioConverter converter;
};

// Full scale is 32767 in both directions, while 16-bit input is divided by 32768. So 32767 comes
// out as 32766, and a mean of 100.5 becomes 100.497 and rounds to 100. A frame whose sum is not
// finite becomes 0 and does not disturb its neighbours.
TEST(AudioConversion, GivesTheExactSamples) {
    using F = std::vector<float>;
    using S = std::vector<std::int16_t>;
    using U = std::vector<std::uint16_t>;
    // For 44.1 kHz, each input frame brings 24,000 units and each output sample takes 44,100. The
    // second expected sample holds 27,900 units of 0.5 and 16,200 of -0.25, so 9,900 / 44,100 =
    // 0.2245, times 32767 is 7356. At 16 kHz the second sample is half 0.25 and half 0.5, so 0.375
    // gives 12288.
    struct Case {
        std::string name;
        std::uint32_t channels, rate;
        Buffer input;
        std::vector<std::int16_t> expected;
    };
    // clang-format off
    const Case cases[] = {
        {"48 kHz stereo float, opposite channels", 2, 48'000, F{1, -1, 1, -1, 1, -1, 1, -1}, {0, 0}},
        {"48 kHz: the mean of two frames", 1, 48'000, S{100, 101, -7, -8}, {100, -7}},
        {"signed 16-bit floor is -32767", 1, 24'000, S{-32768, -32768, 32767}, {-32767, -32767, 32766}},
        {"unsigned 16-bit", 1, 24'000, U{32768, 0, 65535}, {0, -32767, 32766}},
        {"NaN in one channel", 2, 24'000, F{kNaN, 0.5f, 0.5f, 0.5f}, {0, 16384}},
        {"infinities", 1, 24'000, F{kInf, -kInf, 1.0f}, {0, 0, 32767}},
        {"a channel sum that overflows", 2, 24'000, F{FLT_MAX, FLT_MAX}, {0}},
        // Summed in channel order: max + max overflows before -max comes.
        {"float sum in channel order", 3, 24'000, F{FLT_MAX, FLT_MAX, -FLT_MAX, FLT_MAX, -FLT_MAX, FLT_MAX}, {0, 32767}},
        {"only the mean is clamped", 2, 24'000, F{1.5f, 0.5f, 1.5f, -0.5f, -3.0f, 0.0f}, {32767, 16384, -32767}},
        {"16 kHz spreads frames, halves away from zero", 1, 16'000, F{0.25f, 0.5f, -0.5f, -0.25f},
         {8192, 12288, 16384, -16384, -12288, -8192}},
        {"7 stereo samples use 3 frames", 2, 24'000, S{1000, 3000, 1000, 3000, 1000, 3000, 7777}, {2000, 2000, 2000}},
        {"fewer samples than channels", 3, 24'000, S{1, 2}, {}},
        {"44.1 kHz weights frames by overlap", 1, 44'100, F{0.5f, 0.5f, 0.5f, -0.25f, -0.25f}, {16384, 7356}},
    };
    // clang-format on
    for (const Case& c : cases) {
        Harness h(c.channels, c.rate);
        h.feed(c.input);
        EXPECT_EQ(h.drain().samples, c.expected) << c.name;
        EXPECT_FALSE(h.flags->capture_failed.load()) << c.name;
    }
}

TEST(AudioConversion, KeepsTheResamplerStateBetweenBuffers) {
    // At 44.1 kHz the second output sample takes 27,900 units of the first
    // buffer and 16,200 of the second.
    Harness h(1, 44'100);
    h.feed(std::vector<float>{0.5f, 0.5f, 0.5f});
    EXPECT_EQ(h.drain().samples, (std::vector<std::int16_t>{16384}));
    // Three frames bring 72,000 units and one output sample takes 44,100, which leaves 27,900.
    EXPECT_EQ(h.converter.resampler().units, 27'900u);
    h.feed(std::vector<float>{-0.25f, -0.25f});
    EXPECT_EQ(h.drain().samples, (std::vector<std::int16_t>{7356}));
    // 27,900 carried over plus 48,000 from two frames, less 44,100 for the sample, leaves 31,800.
    EXPECT_EQ(h.converter.resampler().units, 31'800u);
    EXPECT_EQ(h.converter.resampler().weight, 31'800u);

    // A partial stereo frame is dropped, not carried into the next buffer.
    Harness stereo(2, 24'000);
    stereo.feed(std::vector<std::int16_t>{1000, 3000, 1000, 3000, 1000, 3000, 7777});
    stereo.feed(std::vector<std::int16_t>{-2000, -4000});
    Output out = stereo.drain();
    // If the stray 7777 were carried over, it would pair with -2000 and the last sample would be
    // about 2888 instead of -3000.
    EXPECT_EQ(out.samples, (std::vector<std::int16_t>{2000, 2000, 2000, -3000}));
    EXPECT_EQ(out.pieces, (std::vector<std::size_t>{6, 2}));
}

// Two mono frames at 48 kHz make one 2-byte sample, so frames and output bytes are equal in
// number. A short remainder is queued with its own buffer and not kept to fill up a later piece:
// 4,802 frames give 4,800 and 2 bytes. A single frame is half a sample and queues nothing.
TEST(AudioConversion, CutsEachBufferIntoPiecesOf4800Bytes) {
    struct Case {
        std::size_t frames;  // 48 kHz mono
        std::vector<std::size_t> pieces;
    };
    const Case cases[] = {
        {1, {}}, {480, {480}}, {4'800, {4'800}}, {4'802, {4'800, 2}}, {20'000, {4'800, 4'800, 4'800, 4'800, 800}},
    };
    for (const Case& c : cases) {
        Harness h(1, 48'000);
        h.feed(std::vector<std::int16_t>(c.frames, 1234));
        Output out = h.drain();
        EXPECT_EQ(out.pieces, c.pieces) << c.frames;
        EXPECT_EQ(out.samples.size(), c.frames / 2) << c.frames;
    }
}

TEST(AudioConversion, WritesLittleEndianBytes) {
    Harness h(1, 24'000);
    h.feed(std::vector<std::int16_t>{-32768, 256});
    AudioChunk chunk;
    ASSERT_EQ(h.queue.receiver.try_take(chunk), TakeResult::Chunk);
    // -32767 is 0x8001; 256 / 32768 * 32767 rounds to 256 = 0x0100.
    EXPECT_EQ(std::vector<std::uint8_t>(chunk.bytes().begin(), chunk.bytes().end()),
              (std::vector<std::uint8_t>{0x01, 0x80, 0x00, 0x01}));
}

TEST(AudioConversion, AFullQueueDropsTheRestOfTheBufferAndFails) {
    const std::vector<std::int16_t> one_piece(4'800,
                                              100);  // 48 kHz: 2,400 samples

    // 30 pieces waiting: nothing of the next buffer is queued.
    Harness full(1, 48'000);
    // Fills the queue to its last slot. The assertion below makes sure that this alone is not yet
    // a failure.
    for (std::size_t i = 0; i < kAudioQueueCapacity; ++i) full.feed(one_piece);
    ASSERT_FALSE(full.flags->capture_failed.load());
    full.feed(one_piece);
    EXPECT_TRUE(full.flags->capture_failed.load());
    EXPECT_EQ(full.drain().pieces.size(), kAudioQueueCapacity);

    // 29 waiting: the first piece of a three-piece buffer fits, the rest is
    // dropped, and the resampler has still taken in the whole buffer.
    Harness almost(1, 44'100);
    // Two frames bring 48,000 units, enough for at least one sample and never more than two with
    // the remainder. Each feed therefore queues exactly one small piece, and one slot stays free.
    for (std::size_t i = 0; i + 1 < kAudioQueueCapacity; ++i) almost.feed(std::vector<std::int16_t>{1, 1});
    const std::vector<std::int16_t> three_pieces(9'600, 100);  // 5,224 samples
    almost.feed(three_pieces);
    EXPECT_TRUE(almost.flags->capture_failed.load());
    const Output out = almost.drain();
    EXPECT_EQ(out.pieces.size(), kAudioQueueCapacity);
    // A full-sized last piece shows that the free slot went to the start of the large buffer.
    EXPECT_EQ(out.pieces.back(), 4'800u);
    const std::uint64_t frames = 2 * (kAudioQueueCapacity - 1) + three_pieces.size();
    // The total is 58 + 9,600 = 9,658 frames, so 231,792,000 units, of which 2,400 remain after
    // whole samples. Stopping at the dropped piece would leave another remainder and shift the
    // timing of later audio.
    EXPECT_EQ(almost.converter.resampler().units, frames * 24'000 % 44'100);

    // A closed queue fails the same way.
    Harness closed(1, 48'000);
    closed.queue.receiver.close();
    closed.feed(one_piece);
    EXPECT_TRUE(closed.flags->capture_failed.load());
}

// Audio callbacks should not wait on the allocator, so conversion, queueing and taking must all
// work in memory that was set aside beforehand.
TEST(AudioConversion, AllocatesNothingOnTheCapturePath) {
    Harness h(2, 44'100);
    const std::vector<std::int16_t> s16(4'410 * 2, -300);
    const std::vector<float> f32(4'410 * 2, 0.25f);
    const std::vector<std::uint16_t> u16(4'410 * 2, 40'000);
    AudioChunk chunk;
    // Created after the harness and the input buffers, so that their allocations stay out of the
    // count.
    test::AllocationCounter counter;
    for (int i = 0; i < 20; ++i) {
        h.converter.on_input_data(std::span<const std::int16_t>(s16));
        h.converter.on_input_data(InputSamples(std::span<const float>(f32)));
        h.converter.on_input_data(std::span<const std::uint16_t>(u16));
        // 4,410 frames make exactly one 4,800-byte piece. Emptying the queue in each round
        // matters, since 20 rounds of three buffers would overflow its 30 slots.
        while (h.queue.receiver.try_take(chunk) == TakeResult::Chunk) {
        }
    }
    EXPECT_EQ(counter.count(), 0u);
    // Without this check, a count of zero could also come from pieces that were dropped.
    EXPECT_FALSE(h.flags->capture_failed.load());
}

}  // namespace
}  // namespace sormavine
