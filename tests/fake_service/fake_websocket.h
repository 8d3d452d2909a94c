#pragma once
// The service's side of a WebSocket in the fake: the upgrade is answered by
// hand and every frame is read and written raw, so a test can script what a
// real service would never send (binary frames, bad JSON, a frame cut in the
// middle, silence) and see each client frame exactly as it left the client.
#include <array>
#include <chrono>
#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "fake_service/fake_service.h"

namespace sormavine::test {

struct WsFrame {
    std::uint8_t opcode = 0;  // 1 text, 2 binary, 8 close, 9 ping, 10 pong
    bool fin = false;
    bool masked = false;
    std::array<std::uint8_t, 4> mask_key{};  // as it came, when masked
    std::string payload;                     // unmasked
};

inline constexpr std::uint8_t kWsText = 1;
inline constexpr std::uint8_t kWsBinary = 2;
inline constexpr std::uint8_t kWsClose = 8;
inline constexpr std::uint8_t kWsPing = 9;
inline constexpr std::uint8_t kWsPong = 10;

class FakeWebSocket {
public:
    FakeWebSocket(int fd, std::string pending, RecordedRequest upgrade);

    const RecordedRequest& upgrade() const { return upgrade_; }

    // Unmasked frames from the service.
    bool send_frame(std::uint8_t opcode, std::string_view payload, bool fin = true);
    bool send_text(std::string_view text) { return send_frame(kWsText, text); }
    bool send_json(const Json& value) { return send_text(value.dump()); }
    bool send_raw(std::string_view bytes);

    // The next client frame; none when the connection ended, the frame was
    // malformed, or `timeout` passed first. Every frame read is kept.
    std::optional<WsFrame> read_frame(std::chrono::milliseconds timeout = std::chrono::seconds(10));
    // Reads until a text frame equal to `text`; false when none came.
    bool read_until_text(std::string_view text, std::chrono::milliseconds timeout = std::chrono::seconds(10));
    // Reads and keeps frames until the client goes away or the service
    // stops; a Close from the client is answered with a Close, as a service
    // does.
    void drain(std::chrono::milliseconds timeout = std::chrono::seconds(30));
    // Holds the connection open, reading nothing, until the client goes away,
    // the service stops or `timeout` passes.
    void stall(std::chrono::milliseconds timeout = std::chrono::seconds(30));
    // From now on this side reads nothing, like a service that hangs or a
    // network that drops everything: the client's writes then block once a
    // few kilobytes wait. Loopback would otherwise buffer megabytes first,
    // so this side's receive buffer shrinks and, when the client runs in
    // this process, so does its socket's send buffer. Hold the connection
    // with stall() afterwards.
    void stop_reading();
    // After stop_reading(), with the client in this process: waits (bounded)
    // until a write of the client's is stuck, that is bytes wait unread on
    // this side and the client's socket holds bytes it cannot hand over, both
    // counts unchanged over a few looks while the client has bytes to offer.
    // A client with nothing in flight would take more bytes as they come, so
    // `offered`, when given, counts what the client was given to send (a
    // microphone's deliveries): the counts must then hold still across two of
    // them. Without it, the write looked at must be larger than the buffers
    // (a builder frame). False when that did not happen in time.
    bool wait_client_stuck(std::function<std::uint64_t()> offered = nullptr,
                           std::chrono::milliseconds timeout = std::chrono::seconds(30));
    // Undoes stop_reading()'s small buffers, so that once this side reads
    // again the client's stuck write goes out at once rather than a few
    // kilobytes per acknowledgement.
    void widen_buffers();

    std::vector<WsFrame> frames() const;

private:
    bool read_exact(std::size_t n, std::string& out, std::chrono::steady_clock::time_point until);

    int fd_;
    std::string pending_;
    RecordedRequest upgrade_;
    mutable std::mutex mutex_;
    std::vector<WsFrame> frames_;
};

using FakeWebSocketHandler = std::function<void(FakeWebSocket&)>;

// "Sec-WebSocket-Accept" for a key.
std::string websocket_accept(std::string_view key);

// FakeWebSocket::stop_reading for the connection `fd`.
void stop_reading_on(int fd);

// Waits, reading nothing, until the peer of `fd` goes away (or the socket is
// shut down) or `timeout` passes.
void hold_until_peer_leaves(int fd, std::chrono::milliseconds timeout);

}  // namespace sormavine::test
