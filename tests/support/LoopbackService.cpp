/*
 * Answers HTTP requests on a loopback port from one background thread. The thread takes a
 * connection, reads a request from it with blocking calls, records it, asks the handler and writes
 * the reply before it accepts again. The test's thread shares the handler and the recorded
 * requests with it, under one mutex. Recording comes before the reply, so a client that has its
 * answer finds its request in the list.
 */
#include "support/LoopbackService.h"

#include <asio/ip/tcp.hpp>
#include <asio/read.hpp>
#include <asio/read_until.hpp>
#include <asio/streambuf.hpp>
#include <asio/write.hpp>
#include <asio/io_context.hpp>

#include <istream>
#include <thread>

namespace didid::test {

struct LoopbackService::Impl {
    asio::io_context io;
    asio::ip::tcp::acceptor acceptor{io, asio::ip::tcp::endpoint(asio::ip::make_address("127.0.0.1"), 0)};
    mutable std::mutex mutex;
    Handler handler;
    std::vector<Request> seen;
    std::thread thread;

    void accept() {
        acceptor.async_accept([this](std::error_code ec, asio::ip::tcp::socket socket) {
            if (ec) return;
            serve(std::move(socket));
            // Armed again after the connection is served, so requests are handled one at a time
            // and later clients wait in the listen queue. An accept error ends the chain.
            accept();
        });
    }

    // Requests are small and the test waits for each one: serving inline keeps this simple.
    void serve(asio::ip::tcp::socket socket) {
        std::error_code ec;
        asio::streambuf buf;
        asio::read_until(socket, buf, "\r\n\r\n", ec);
        if (ec) return;
        std::istream in(&buf);
        Request r;
        std::string line;
        std::getline(in, line);
        if (!line.empty() && line.back() == '\r') line.pop_back();
        // For "GET /a?b=2 HTTP/1.1", sp1 is 3 and sp2 is 10: the target is the 6 characters from
        // 4, "/a?b=2", which splits at its '?' into "/a" and "b=2".
        auto sp1 = line.find(' ');
        auto sp2 = line.find(' ', sp1 + 1);
        r.method = line.substr(0, sp1);
        r.target = line.substr(sp1 + 1, sp2 - sp1 - 1);
        auto q = r.target.find('?');
        r.path = r.target.substr(0, q);
        r.query = q == std::string::npos ? "" : r.target.substr(q + 1);
        while (std::getline(in, line) && line != "\r" && !line.empty()) {
            if (line.back() == '\r') line.pop_back();
            auto colon = line.find(':');
            if (colon == std::string::npos) continue;
            std::string name = line.substr(0, colon);
            for (auto& c : name) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
            std::string value = line.substr(colon + 1);
            while (!value.empty() && value.front() == ' ') value.erase(0, 1);
            r.headers[name] = value;
        }
        size_t length = r.headers.count("content-length") ? std::stoul(r.headers["content-length"]) : 0;
        // read_until may take in bytes past the blank line, and they are the start of the body.
        // With a length of 10 and 4 bytes here, 6 more are read from the socket.
        std::string body((std::istreambuf_iterator<char>(in)), {});
        if (body.size() < length) {
            std::string rest(length - body.size(), '\0');
            asio::read(socket, asio::buffer(rest), ec);
            body += rest;
        }
        r.body = body.substr(0, length);
        Handler h;
        {
            std::lock_guard lock(mutex);
            seen.push_back(r);
            // Copied so that it runs without the lock: a handler may itself call requests() or
            // setHandler().
            h = handler;
        }
        Response resp = h ? h(r) : Response{404, "", "text/plain"};
        std::string out = "HTTP/1.1 " + std::to_string(resp.status) + " X\r\nContent-Type: " + resp.contentType +
                          "\r\nContent-Length: " + std::to_string(resp.body.size()) +
                          "\r\nConnection: close\r\n\r\n" + resp.body;
        asio::write(socket, asio::buffer(out), ec);
        socket.shutdown(asio::ip::tcp::socket::shutdown_both, ec);
    }
};

LoopbackService::LoopbackService(Handler handler) : impl_(std::make_unique<Impl>()) {
    impl_->handler = std::move(handler);
    // The accept must be pending before run() starts, as run() returns when it has no work.
    impl_->accept();
    impl_->thread = std::thread([this] { impl_->io.run(); });
}

LoopbackService::~LoopbackService() {
    impl_->io.stop();
    impl_->thread.join();
}

int LoopbackService::port() const { return impl_->acceptor.local_endpoint().port(); }
std::string LoopbackService::url() const { return "http://127.0.0.1:" + std::to_string(port()); }

std::vector<LoopbackService::Request> LoopbackService::requests() const {
    std::lock_guard lock(impl_->mutex);
    return impl_->seen;
}

void LoopbackService::setHandler(Handler handler) {
    std::lock_guard lock(impl_->mutex);
    impl_->handler = std::move(handler);
}

} // namespace didid::test
