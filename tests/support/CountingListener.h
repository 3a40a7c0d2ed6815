#pragma once

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <stdexcept>
#include <string>
#include <thread>

namespace didid::test {

// A socket listening on a free loopback port, and the port; throws when there is none.
struct LoopbackSocket {
    int fd = -1;
    int port = 0;
};
inline LoopbackSocket listenOnLoopback() {
    LoopbackSocket s;
    s.fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    addr.sin_port = 0;
    if (s.fd < 0 || ::bind(s.fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 || ::listen(s.fd, 16) != 0) {
        if (s.fd >= 0) ::close(s.fd);
        throw std::runtime_error("no loopback socket");
    }
    socklen_t len = sizeof addr;
    ::getsockname(s.fd, reinterpret_cast<sockaddr*>(&addr), &len);
    s.port = ntohs(addr.sin_port);
    return s;
}

// A loopback TCP port that counts the connections it accepts and closes each at once, so a
// client that reached it fails straight away. A proxy or remote that nothing may reach.
// A connection is counted before it is closed: once a client that reached it has finished,
// the count holds it.
class CountingListener {
public:
    CountingListener() {
        auto socket = listenOnLoopback();
        fd_ = socket.fd;
        port_ = socket.port;
        thread_ = std::thread([this] {
            for (;;) {
                int client = ::accept4(fd_, nullptr, nullptr, SOCK_CLOEXEC);
                if (client < 0) {
                    if (stopping_ || (errno != EINTR && errno != ECONNABORTED)) return;
                    continue;
                }
                ++count_;
                ::close(client);
            }
        });
    }
    ~CountingListener() {
        stopping_ = true;
        ::shutdown(fd_, SHUT_RDWR); // wakes the accept
        thread_.join();
        ::close(fd_);
    }
    CountingListener(const CountingListener&) = delete;
    CountingListener& operator=(const CountingListener&) = delete;

    int port() const { return port_; }
    std::string address() const { return "http://127.0.0.1:" + std::to_string(port_); }
    int connections() const { return count_; }

private:
    int fd_ = -1;
    int port_ = 0;
    std::atomic<bool> stopping_{false};
    std::atomic<int> count_{0};
    std::thread thread_;
};

} // namespace didid::test
