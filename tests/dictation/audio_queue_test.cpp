/*
 * Exercises the bounded queue that carries audio pieces from one sender to one receiver. Puts and
 * takes return at once with a result, and a reader that gets Empty calls wait until a piece or the
 * close wakes it. Either end can close the queue, by a call or by being destroyed. Closing the
 * sending end leaves the waiting pieces readable, so Closed is reported only after the last of
 * them.
 */
#include "dictation/audio_queue.h"

#include <gtest/gtest.h>

#include <thread>
#include <vector>

namespace sormavine {
namespace {

using namespace std::chrono_literals;

// The fill byte marks a piece so that a test can recognise it when it comes out.
std::vector<std::uint8_t> piece(std::size_t size, std::uint8_t fill) { return std::vector<std::uint8_t>(size, fill); }

TEST(AudioQueue, HoldsThirtyPiecesInOrder) {
    auto q = make_audio_queue();
    ASSERT_TRUE(q);
    for (std::size_t i = 0; i < kAudioQueueCapacity; ++i) {
        // Sizes run from 2 to 60 bytes and the fill equals the index, so a swapped, lost or
        // repeated piece would show in either.
        ASSERT_EQ(q->sender.try_put(piece(2 + 2 * i, static_cast<std::uint8_t>(i))), PutResult::Ok);
    }
    EXPECT_EQ(q->sender.try_put(piece(2, 99)), PutResult::Full);

    AudioChunk chunk;
    ASSERT_EQ(q->receiver.try_take(chunk), TakeResult::Chunk);
    EXPECT_EQ(chunk.size, 2u);
    // One take frees exactly one slot. The largest permitted piece goes in, to show that the
    // reused slot can hold it.
    EXPECT_EQ(q->sender.try_put(piece(kAudioChunkMaxBytes, 77)), PutResult::Ok);
    // Starts at 1 because piece 0 was taken above. The refused piece with fill 99 must not turn
    // up.
    for (std::size_t i = 1; i < kAudioQueueCapacity; ++i) {
        ASSERT_EQ(q->receiver.try_take(chunk), TakeResult::Chunk);
        EXPECT_EQ(chunk.bytes().size(), 2 + 2 * i);
        EXPECT_EQ(chunk.data[0], i);
    }
    ASSERT_EQ(q->receiver.try_take(chunk), TakeResult::Chunk);
    EXPECT_EQ(chunk.size, kAudioChunkMaxBytes);
    // The last byte shows that the piece was copied to its full length.
    EXPECT_EQ(chunk.data[kAudioChunkMaxBytes - 1], 77);
    EXPECT_EQ(q->receiver.try_take(chunk), TakeResult::Empty);
}

TEST(AudioQueue, ClosesOnlyAfterTheLastPieceIsTaken) {
    auto q = make_audio_queue();
    ASSERT_TRUE(q);
    ASSERT_EQ(q->sender.try_put(piece(4, 1)), PutResult::Ok);
    ASSERT_EQ(q->sender.try_put(piece(6, 2)), PutResult::Ok);
    q->sender.close();
    EXPECT_EQ(q->sender.try_put(piece(2, 3)), PutResult::Closed);

    AudioChunk chunk;
    ASSERT_EQ(q->receiver.try_take(chunk), TakeResult::Chunk);
    EXPECT_EQ(chunk.size, 4u);
    ASSERT_EQ(q->receiver.try_take(chunk), TakeResult::Chunk);
    EXPECT_EQ(chunk.size, 6u);
    EXPECT_EQ(q->receiver.try_take(chunk), TakeResult::Closed);
    // Closed is lasting: asking again gives the same answer.
    EXPECT_EQ(q->receiver.try_take(chunk), TakeResult::Closed);
}

// Moving the receiver carries ownership of that end, so the queue closes when the moved-to object
// dies at the end of its block, although q itself is still alive.
TEST(AudioQueue, AGoneReceiverClosesTheSendingSide) {
    auto q = make_audio_queue();
    ASSERT_TRUE(q);
    { AudioReceiver gone = std::move(q->receiver); }
    EXPECT_EQ(q->sender.try_put(piece(2, 0)), PutResult::Closed);
}

TEST(AudioQueue, WakesTheWaiterForAPieceAndForTheClose) {
    auto q = make_audio_queue();
    ASSERT_TRUE(q);
    AudioChunk chunk;
    EXPECT_EQ(q->receiver.try_take(chunk), TakeResult::Empty);
    // A zero timeout makes wait a plain poll.
    EXPECT_FALSE(q->receiver.wait(0ms));

    ASSERT_EQ(q->sender.try_put(piece(2, 5)), PutResult::Ok);
    // Waiting only announces the piece, which stays in the queue for the take below.
    EXPECT_TRUE(q->receiver.wait(0ms));
    ASSERT_EQ(q->receiver.try_take(chunk), TakeResult::Chunk);
    // Empty consumes the wake-ups, so a later wait does not return at once.
    EXPECT_EQ(q->receiver.try_take(chunk), TakeResult::Empty);
    EXPECT_FALSE(q->receiver.wait(10ms));

    // The delay makes it likely that the main thread is already waiting when the close comes.
    std::thread closer([sender = std::move(q->sender)]() mutable {
        std::this_thread::sleep_for(20ms);
        sender.close();
    });
    EXPECT_TRUE(q->receiver.wait(5s));
    EXPECT_EQ(q->receiver.try_take(chunk), TakeResult::Closed);
    closer.join();
}

// The producer retries on Full, as a test would; the consumer only ever
// waits on the descriptor. Every piece arrives once, in order.
TEST(AudioQueue, PassesEveryPieceBetweenTwoThreads) {
    // Far more than the queue holds, so its slots are reused hundreds of times.
    constexpr std::uint32_t kPieces = 20'000;
    auto q = make_audio_queue();
    ASSERT_TRUE(q);
    // The lambda owns the sender and never calls close. The queue closes when the thread ends and
    // destroys it, and that ends the consumer's loop.
    std::thread producer([sender = std::move(q->sender)]() mutable {
        for (std::uint32_t i = 0; i < kPieces; ++i) {
            std::uint8_t bytes[4] = {static_cast<std::uint8_t>(i), static_cast<std::uint8_t>(i >> 8),
                                     static_cast<std::uint8_t>(i >> 16), static_cast<std::uint8_t>(i >> 24)};
            // Sizes cycle from 4 to 18 bytes, so a length left over from an earlier piece would be
            // noticed. Piece 300, for example, starts with 0x2C 0x01 0x00 0x00 and has 4 + 4 * 2 =
            // 12 bytes.
            const std::size_t size = 4 + (i % 8) * 2;
            std::vector<std::uint8_t> data(size, 0xAB);
            std::copy(bytes, bytes + 4, data.begin());
            while (sender.try_put(data) == PutResult::Full) std::this_thread::yield();
        }
    });
    std::uint32_t next = 0;
    AudioChunk chunk;
    for (;;) {
        const TakeResult r = q->receiver.try_take(chunk);
        if (r == TakeResult::Closed) break;
        if (r == TakeResult::Empty) {
            // The consumer sleeps here instead of spinning, so a lost wake-up shows as a failed
            // wait after ten seconds.
            ASSERT_TRUE(q->receiver.wait(10s));
            continue;
        }
        const std::uint32_t got = chunk.data[0] | chunk.data[1] << 8 | chunk.data[2] << 16 | chunk.data[3] << 24;
        ASSERT_EQ(got, next);
        ASSERT_EQ(chunk.size, 4 + (next % 8) * 2);
        ++next;
    }
    producer.join();
    // The checks in the loop see gaps and repeats but not pieces missing at the end, which only
    // the total reveals.
    EXPECT_EQ(next, kPieces);
}

}  // namespace
}  // namespace sormavine
