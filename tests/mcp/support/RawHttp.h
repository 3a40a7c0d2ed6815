#pragma once

// A blocking HTTP/1.1 client over a raw loopback socket, for tests that need exact bytes
// on the wire (pipelining, malformed requests, Expect, closes).

#include <arpa/inet.h>
#include <cerrno>
#include <chrono>
#include <map>
#include <netinet/in.h>
#include <optional>
#include <string>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>
#include <utility>
#include <vector>

namespace didid::test {

struct RawResponse {
    std::string statusLine;
    int status = 0;
    // In order, names as sent.
    std::vector<std::pair<std::string, std::string>> headers;
    std::string body;

    std::optional<std::string> header(const std::string& name) const {
        auto lower = [](std::string s) {
            for (auto& c : s) c = char(std::tolower(static_cast<unsigned char>(c)));
            return s;
        };
        for (const auto& [n, v] : headers)
            if (lower(n) == lower(name)) return v;
        return std::nullopt;
    }
};

class RawClient {
public:
    explicit RawClient(int port, std::chrono::seconds timeout = std::chrono::seconds(20)) {
        fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        timeval tv{static_cast<time_t>(timeout.count()), 0};
        ::setsockopt(fd_, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
        sockaddr_in addr{};
        addr.sin_family = AF_INET;
        addr.sin_port = htons(static_cast<uint16_t>(port));
        addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        connected_ = ::connect(fd_, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0;
    }
    ~RawClient() {
        if (fd_ >= 0) ::close(fd_);
    }
    RawClient(const RawClient&) = delete;
    RawClient& operator=(const RawClient&) = delete;

    bool connected() const { return connected_; }

    // False when the peer is gone.
    bool send(const std::string& bytes) {
        size_t at = 0;
        while (at < bytes.size()) {
            ssize_t n = ::send(fd_, bytes.data() + at, bytes.size() - at, MSG_NOSIGNAL);
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) return false;
            at += size_t(n);
        }
        return true;
    }

    // One response, its body read by Content-Length; nothing when the connection ends
    // (or times out) first.
    std::optional<RawResponse> read() {
        size_t headEnd;
        while ((headEnd = buffer_.find("\r\n\r\n")) == std::string::npos)
            if (!fill()) return std::nullopt;
        RawResponse r;
        std::string head = buffer_.substr(0, headEnd);
        size_t eol = head.find("\r\n");
        r.statusLine = head.substr(0, eol);
        if (r.statusLine.size() >= 12) r.status = std::atoi(r.statusLine.c_str() + 9);
        size_t at = eol == std::string::npos ? head.size() : eol + 2;
        size_t length = 0;
        while (at < head.size()) {
            size_t next = head.find("\r\n", at);
            std::string line = head.substr(at, next == std::string::npos ? std::string::npos : next - at);
            at = next == std::string::npos ? head.size() : next + 2;
            size_t colon = line.find(':');
            if (colon == std::string::npos) continue;
            std::string value = line.substr(colon + 1);
            value.erase(0, value.find_first_not_of(' '));
            r.headers.emplace_back(line.substr(0, colon), value);
        }
        if (auto cl = r.header("content-length")) length = std::stoul(*cl);
        buffer_.erase(0, headEnd + 4);
        while (buffer_.size() < length)
            if (!fill()) return std::nullopt;
        r.body = buffer_.substr(0, length);
        buffer_.erase(0, length);
        return r;
    }

    // True when the peer closes (or resets) the connection before sending anything more.
    bool closedByPeer() {
        if (!buffer_.empty()) return false;
        char c;
        for (;;) {
            ssize_t n = ::recv(fd_, &c, 1, 0);
            if (n < 0 && errno == EINTR) continue;
            if (n == 0) return true;
            if (n < 0) return errno == ECONNRESET;
            buffer_.push_back(c);
            return false;
        }
    }

    // True while the connection is open and nothing has arrived; does not wait.
    bool openAndQuiet() {
        if (!buffer_.empty()) return false;
        char c;
        ssize_t n = ::recv(fd_, &c, 1, MSG_DONTWAIT | MSG_PEEK);
        return n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK);
    }

    // Every byte until the peer closes (or the read times out).
    std::string readToEnd() {
        while (fill()) {
        }
        std::string out;
        out.swap(buffer_);
        return out;
    }

    void shutdownWrite() { ::shutdown(fd_, SHUT_WR); }

private:
    bool fill() {
        char chunk[65536];
        for (;;) {
            ssize_t n = ::recv(fd_, chunk, sizeof chunk, 0);
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) return false;
            buffer_.append(chunk, size_t(n));
            return true;
        }
    }

    int fd_ = -1;
    bool connected_ = false;
    std::string buffer_;
};

// Sends `bytes` on a fresh connection and reads one response.
inline std::optional<RawResponse> roundTrip(int port, const std::string& bytes) {
    RawClient c(port);
    if (!c.connected() || !c.send(bytes)) return std::nullopt;
    return c.read();
}

} // namespace didid::test
