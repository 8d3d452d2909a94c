/*
 * Plays the server's end of a WebSocket connection: it frames outgoing payloads, takes the
 * client's frames apart, and can hold the connection so that the client's writes block. Reads go
 * through read_exact, which uses up pending_ before it touches the socket, to read_frame, which
 * unmasks and logs each complete frame, and on to read_until_text and drain. The log has a mutex,
 * so frames() may be called from another thread, but pending_ has none, so reading belongs to one
 * thread. The functions that look for the client's socket search /proc/self/fd and find it only
 * when the client runs in this process.
 */
#include "fake_service/fake_websocket.h"

#include <dirent.h>
#include <linux/sockios.h>
#include <netinet/in.h>
#include <openssl/sha.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/socket.h>

#include <cstdint>
#include <cstdlib>
#include <functional>
#include <cstring>
#include <thread>

#include "util/base64.h"

namespace sormavine::test {

// `pending` holds bytes already taken from the socket. They are served before anything new is
// received, so a frame that arrived right behind the upgrade request is not lost.
FakeWebSocket::FakeWebSocket(int fd, std::string pending, RecordedRequest upgrade)
    : fd_(fd), pending_(std::move(pending)), upgrade_(std::move(upgrade)) {}

// Computes the Sec-WebSocket-Accept value of RFC 6455. The key is used as the text the client
// sent, not base64-decoded first, and the GUID is fixed by the standard; with either changed, a
// conforming client rejects the handshake.
std::string websocket_accept(std::string_view key) {
    std::string text = std::string(key) + "258EAFA5-E914-47DA-95CA-C5AB0DC85B11";
    std::uint8_t digest[SHA_DIGEST_LENGTH];
    SHA1(reinterpret_cast<const unsigned char*>(text.data()), text.size(), digest);
    return encode_base64(digest);
}

bool FakeWebSocket::send_raw(std::string_view bytes) {
    while (!bytes.empty()) {
        // One send may take only part of the bytes, hence the loop. MSG_NOSIGNAL turns a
        // connection the client has closed into a false result instead of a SIGPIPE that would end
        // the test process.
        ssize_t n = ::send(fd_, bytes.data(), bytes.size(), MSG_NOSIGNAL);
        if (n <= 0) return false;
        bytes.remove_prefix(static_cast<std::size_t>(n));
    }
    return true;
}

bool FakeWebSocket::send_frame(std::uint8_t opcode, std::string_view payload, bool fin) {
    std::string head;
    head.push_back(static_cast<char>((fin ? 0x80 : 0) | opcode));
    // Lengths up to 125 fit in the second byte; 126 and 127 there announce a longer field. A
    // payload of 300 bytes gives 126, 0x01, 0x2c. The top bit of that byte stays clear because a
    // server's frames are not masked.
    if (payload.size() < 126) {
        head.push_back(static_cast<char>(payload.size()));
    } else if (payload.size() <= 0xffff) {
        head.push_back(126);
        head.push_back(static_cast<char>(payload.size() >> 8));
        head.push_back(static_cast<char>(payload.size() & 0xff));
    } else {
        // The eight length bytes go out highest first: 70000 becomes 00 00 00 00 00 01 11 70.
        head.push_back(127);
        for (int shift = 56; shift >= 0; shift -= 8)
            head.push_back(static_cast<char>((payload.size() >> shift) & 0xff));
    }
    return send_raw(head + std::string(payload));
}

// Takes exactly `n` bytes or none: on failure `out` is untouched and whatever has arrived stays in
// pending_. With `n` zero it succeeds at once, even past the deadline, which lets frames with an
// empty payload through.
bool FakeWebSocket::read_exact(std::size_t n, std::string& out, std::chrono::steady_clock::time_point until) {
    while (pending_.size() < n) {
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(until - std::chrono::steady_clock::now());
        if (left.count() <= 0) return false;
        pollfd p{fd_, POLLIN, 0};
        int ready = ::poll(&p, 1, static_cast<int>(std::min<long long>(left.count(), 100)));
        if (ready < 0) return false;
        if (ready == 0) continue;
        char buffer[16384];
        ssize_t got = ::recv(fd_, buffer, sizeof buffer, 0);
        if (got <= 0) return false;
        pending_.append(buffer, static_cast<std::size_t>(got));
    }
    out = pending_.substr(0, n);
    pending_.erase(0, n);
    return true;
}

// One deadline covers all the reads of a frame, so a client that trickles bytes cannot stretch the
// timeout. nullopt stands for a timeout, a closed connection and an oversized frame alike.
std::optional<WsFrame> FakeWebSocket::read_frame(std::chrono::milliseconds timeout) {
    auto until = std::chrono::steady_clock::now() + timeout;
    std::string head;
    if (!read_exact(2, head, until)) return std::nullopt;
    WsFrame frame;
    auto b0 = static_cast<unsigned char>(head[0]);
    auto b1 = static_cast<unsigned char>(head[1]);
    frame.fin = (b0 & 0x80) != 0;
    frame.opcode = b0 & 0x0f;
    frame.masked = (b1 & 0x80) != 0;
    std::uint64_t length = b1 & 0x7f;
    std::string extra;
    if (length == 126 || length == 127) {
        std::size_t bytes = length == 126 ? 2 : 8;
        if (!read_exact(bytes, extra, until)) return std::nullopt;
        length = 0;
        for (char c : extra) length = (length << 8) | static_cast<unsigned char>(c);
    }
    // Checked before the payload is read, because the length is the peer's claim and pending_
    // would grow to match it. Exactly 64 MiB still passes.
    if (length > (std::uint64_t{64} << 20)) return std::nullopt;
    std::string mask;
    if (frame.masked && !read_exact(4, mask, until)) return std::nullopt;
    if (!read_exact(static_cast<std::size_t>(length), frame.payload, until)) return std::nullopt;
    if (frame.masked) {
        // The key is kept beside the unmasked payload, so a test can examine the masking as well
        // as the text.
        std::memcpy(frame.mask_key.data(), mask.data(), frame.mask_key.size());
        for (std::size_t i = 0; i < frame.payload.size(); ++i) frame.payload[i] ^= mask[i % 4];
    }
    // Taken only for the append, so frames() is not held up while a read waits for the network.
    std::lock_guard lock(mutex_);
    frames_.push_back(frame);
    return frame;
}

bool FakeWebSocket::read_until_text(std::string_view text, std::chrono::milliseconds timeout) {
    auto until = std::chrono::steady_clock::now() + timeout;
    for (;;) {
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(until - std::chrono::steady_clock::now());
        if (left.count() <= 0) return false;
        auto frame = read_frame(left);
        if (!frame) return false;
        // Compares single frames: a text split over several frames does not match. Frames passed
        // over here remain in the log.
        if (frame->opcode == kWsText && frame->payload == text) return true;
    }
}

void FakeWebSocket::drain(std::chrono::milliseconds timeout) {
    auto until = std::chrono::steady_clock::now() + timeout;
    bool answered = false;
    for (;;) {
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(until - std::chrono::steady_clock::now());
        if (left.count() <= 0) return;
        auto frame = read_frame(left);
        if (!frame) return;
        // Only the first close is answered, once the answer could be sent; reading then goes on
        // until the client disconnects or time runs out.
        if (frame->opcode == kWsClose && !answered) answered = send_frame(kWsClose, "");
    }
}

void hold_until_peer_leaves(int fd, std::chrono::milliseconds timeout) {
    auto until = std::chrono::steady_clock::now() + timeout;
    while (std::chrono::steady_clock::now() < until) {
        // Asks for the peer's hang-up and not for POLLIN: unread bytes are expected here and would
        // make every poll return at once.
        pollfd p{fd, POLLRDHUP, 0};
        int ready = ::poll(&p, 1, 50);
        if (ready != 0 && (p.revents & (POLLRDHUP | POLLHUP | POLLERR))) return;
    }
}

void FakeWebSocket::stall(std::chrono::milliseconds timeout) { hold_until_peer_leaves(fd_, timeout); }

namespace {

bool same_address(const sockaddr_in& a, const sockaddr_in& b) {
    return a.sin_family == b.sin_family && a.sin_port == b.sin_port && a.sin_addr.s_addr == b.sin_addr.s_addr;
}

// The client's end of the connection `fd` when the client runs in this
// process: the socket whose own address is `fd`'s peer and whose peer is
// `fd`'s own address.
int client_socket_in_process(int fd) {
    sockaddr_in self{};
    sockaddr_in peer{};
    socklen_t length = sizeof self;
    if (::getsockname(fd, reinterpret_cast<sockaddr*>(&self), &length) != 0 || self.sin_family != AF_INET) return -1;
    length = sizeof peer;
    if (::getpeername(fd, reinterpret_cast<sockaddr*>(&peer), &length) != 0) return -1;
    DIR* dir = ::opendir("/proc/self/fd");
    if (!dir) return -1;
    int found = -1;
    while (dirent* entry = ::readdir(dir)) {
        int candidate = std::atoi(entry->d_name);
        // "." and ".." convert to 0 and are skipped here. Descriptors that are not connected IPv4
        // sockets drop out in the checks that follow.
        if (candidate <= 0 || candidate == fd) continue;
        sockaddr_in local{};
        sockaddr_in remote{};
        length = sizeof local;
        if (::getsockname(candidate, reinterpret_cast<sockaddr*>(&local), &length) != 0) continue;
        length = sizeof remote;
        if (::getpeername(candidate, reinterpret_cast<sockaddr*>(&remote), &length) != 0) continue;
        // With the service on port 8000 and the client on 50000, `self` is 8000 and `peer` is
        // 50000; the client's socket shows the same pair the other way round. The descriptor found
        // still belongs to the client and must not be closed by the caller.
        if (same_address(local, peer) && same_address(remote, self)) {
            found = candidate;
            break;
        }
    }
    ::closedir(dir);
    return found;
}

}  // namespace

void stop_reading_on(int fd) {
    // Nothing here stops a read; the caller must do that. Shrinking this side's receive buffer and
    // the client's send buffer leaves little room for bytes in transit, so the client's writes
    // block soon.
    int small = 4096;
    ::setsockopt(fd, SOL_SOCKET, SO_RCVBUF, &small, sizeof small);
    int client = client_socket_in_process(fd);
    if (client >= 0) ::setsockopt(client, SOL_SOCKET, SO_SNDBUF, &small, sizeof small);
}

void FakeWebSocket::stop_reading() { stop_reading_on(fd_); }

void FakeWebSocket::widen_buffers() {
    int wide = 1 << 20;
    ::setsockopt(fd_, SOL_SOCKET, SO_RCVBUF, &wide, sizeof wide);
    int client = client_socket_in_process(fd_);
    if (client >= 0) ::setsockopt(client, SOL_SOCKET, SO_SNDBUF, &wide, sizeof wide);
}

// Samples the bytes unread here and those still queued at the client every 20 ms. The client
// counts as stuck when both are above zero and stay the same for three samples in a row after the
// first, about 60 ms. With `offered`, its count must also have risen by two since the first
// unchanged sample.
bool FakeWebSocket::wait_client_stuck(std::function<std::uint64_t()> offered, std::chrono::milliseconds timeout) {
    const int client = client_socket_in_process(fd_);
    if (client < 0) return false;
    const auto until = std::chrono::steady_clock::now() + timeout;
    // No real count is -1, so the first sample can never pass for unchanged.
    int unread_before = -1;
    int unsent_before = -1;
    int still = 0;
    std::uint64_t offered_at_start = 0;
    while (std::chrono::steady_clock::now() < until) {
        int unread = 0;
        int unsent = 0;
        if (::ioctl(fd_, FIONREAD, &unread) != 0 || ::ioctl(client, SIOCOUTQ, &unsent) != 0) return false;
        std::uint64_t offered_now = offered ? offered() : 0;
        bool unchanged = unread > 0 && unsent > 0 && unread == unread_before && unsent == unsent_before;
        if (!unchanged) {
            still = 0;
        } else if (still++ == 0) {
            offered_at_start = offered_now;
        }
        // The first delivery within the still spell may have come just before
        // the client's write began; after the second, a client that was not
        // stuck had a whole delivery's time to hand bytes over.
        if (still >= 3 && (!offered || offered_now >= offered_at_start + 2)) return true;
        unread_before = unread;
        unsent_before = unsent;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return false;
}

std::vector<WsFrame> FakeWebSocket::frames() const {
    std::lock_guard lock(mutex_);
    return frames_;
}

}  // namespace sormavine::test
