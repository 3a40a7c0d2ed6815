/*
 * Answers HTTP on a background thread so a test can point a client at a real socket. The
 * constructor has the listener and its port ready before it starts the thread, so port() and url()
 * need no lock. The thread then takes one connection at a time, reads one request from it, records
 * it, replies and closes. The recorded list is the state shared with the test's thread and is
 * guarded by a mutex. Destruction stops the loop and joins the thread before the members go away.
 */
#pragma once

#include <nlohmann/json.hpp>

#include <arpa/inet.h>
#include <atomic>
#include <map>
#include <mutex>
#include <netinet/in.h>
#include <string>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace didid::test {

// A tiny HTTP/1.1 listener on 127.0.0.1 (port chosen by the system) that answers JSON-RPC
// posts like an MCP server would, and records every request.
class LoopbackHttp {
public:
    struct Request {
        std::string requestLine;
        std::map<std::string, std::string> headers; // names lowercased
        std::string body;
    };

    LoopbackHttp() {
        fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in addr{};
        addr.sin_family = AF_INET;
        addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        addr.sin_port = 0;
        ::bind(fd_, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
        ::listen(fd_, 16);
        socklen_t len = sizeof addr;
        ::getsockname(fd_, reinterpret_cast<sockaddr*>(&addr), &len);
        port_ = ntohs(addr.sin_port);
        // Started last: serve() reads fd_ without a lock, so the descriptor must be final by now.
        // The members declared after thread_ are already built when the constructor's body runs.
        thread_ = std::thread([this] { serve(); });
    }
    ~LoopbackHttp() {
        // Set before the shutdown, which wakes a blocked accept4 with an error; serve() then sees
        // the flag and returns instead of retrying.
        stop_ = true;
        ::shutdown(fd_, SHUT_RDWR);
        ::close(fd_);
        thread_.join();
    }

    int port() const { return port_; }
    std::string url() const { return "http://127.0.0.1:" + std::to_string(port_) + "/mcp"; }
    // Hands out a copy, so the caller can walk it while the server thread keeps appending.
    std::vector<Request> requests() const {
        std::lock_guard lock(mutex_);
        return requests_;
    }

private:
    void serve() {
        while (!stop_) {
            int c = ::accept4(fd_, nullptr, nullptr, SOCK_CLOEXEC);
            if (c < 0) {
                if (stop_) return;
                continue;
            }
            handle(c);
            ::close(c);
        }
    }

    void handle(int c) {
        std::string data;
        char buf[65536];
        size_t headEnd = std::string::npos;
        size_t need = 0;
        // A request may arrive in pieces. The head is parsed once, when its blank line appears;
        // after that only the size counts. With headEnd at 60 and a length of 5, the loop ends at
        // 69 bytes. A peer that closes earlier leaves no record and gets no reply.
        for (;;) {
            ssize_t n = ::read(c, buf, sizeof buf);
            if (n <= 0) return;
            data.append(buf, size_t(n));
            if (headEnd == std::string::npos) {
                headEnd = data.find("\r\n\r\n");
                if (headEnd == std::string::npos) continue;
                auto lowerData = data.substr(0, headEnd);
                for (auto& ch : lowerData) ch = char(std::tolower(static_cast<unsigned char>(ch)));
                auto at = lowerData.find("content-length:");
                // 15 is the length of "content-length:". stoul skips the space after it and stops
                // at the line's end; without the header the body counts as empty.
                need = at == std::string::npos ? 0 : std::stoul(lowerData.substr(at + 15));
            }
            if (data.size() >= headEnd + 4 + need) break;
        }
        Request r;
        std::string head = data.substr(0, headEnd);
        size_t eol = head.find("\r\n");
        r.requestLine = head.substr(0, eol);
        size_t at = eol == std::string::npos ? head.size() : eol + 2;
        while (at < head.size()) {
            size_t next = head.find("\r\n", at);
            std::string line = head.substr(at, next == std::string::npos ? std::string::npos : next - at);
            at = next == std::string::npos ? head.size() : next + 2;
            size_t colon = line.find(':');
            if (colon == std::string::npos) continue;
            std::string name = line.substr(0, colon);
            for (auto& ch : name) ch = char(std::tolower(static_cast<unsigned char>(ch)));
            std::string value = line.substr(colon + 1);
            // For a value that is empty or all spaces the search gives npos, and erase then clears
            // the whole string.
            value.erase(0, value.find_first_not_of(' '));
            r.headers[name] = value;
        }
        r.body = data.substr(headEnd + 4, need);
        {
            // Recorded before the reply is sent, so a client that has its answer finds the request
            // in requests().
            std::lock_guard lock(mutex_);
            requests_.push_back(r);
        }
        // With exceptions off, a body that is not JSON gives a discarded value, which is no object
        // and so gets the 202 below.
        auto rpc = nlohmann::json::parse(r.body, nullptr, false);
        std::string reply;
        // A call with an id gets a result carrying the same id; a notification has none and gets
        // an empty 202.
        if (rpc.is_object() && rpc.contains("id")) {
            nlohmann::json result = {{"content", {{{"type", "text"}, {"text", "hello from " + rpc.value("method", "")}}}}};
            std::string body = nlohmann::json({{"jsonrpc", "2.0"}, {"id", rpc["id"]}, {"result", result}}).dump();
            reply = "HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nMcp-Session-Id: sess-1\r\nContent-Length: " +
                    std::to_string(body.size()) + "\r\nConnection: close\r\n\r\n" + body;
        } else {
            reply = "HTTP/1.1 202 Accepted\r\nContent-Length: 0\r\nConnection: close\r\n\r\n";
        }
        ::send(c, reply.data(), reply.size(), MSG_NOSIGNAL);
    }

    int fd_ = -1;
    int port_ = 0;
    std::atomic<bool> stop_{false};
    std::thread thread_;
    mutable std::mutex mutex_;
    std::vector<Request> requests_;
};

} // namespace didid::test
