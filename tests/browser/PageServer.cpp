/*
 * Serves a table of HTML pages over HTTP on a loopback port, from one background thread that runs
 * the io_context. An accept loop starts a coroutine for each connection, which reads one request,
 * records it, answers and closes. The page table and the request log are shared with the test's
 * thread, so both are used under the mutex.
 */
#include "browser/PageServer.h"

#include <asio/buffer.hpp>
#include <asio/co_spawn.hpp>
#include <asio/detached.hpp>
#include <asio/io_context.hpp>
#include <asio/ip/tcp.hpp>
#include <asio/read.hpp>
#include <asio/read_until.hpp>
#include <asio/use_awaitable.hpp>
#include <asio/write.hpp>

#include <thread>

namespace didid::test {

struct PageServer::Impl {
    asio::io_context io;
    // Port 0 lets the system choose a free one. The acceptor listens once constructed, so the
    // address is usable even before the thread runs.
    asio::ip::tcp::acceptor acceptor{io, {asio::ip::make_address("127.0.0.1"), 0}};
    mutable std::mutex mutex;
    std::map<std::string, std::string> pages;
    std::vector<Request> seen;
    std::thread thread;

    asio::awaitable<void> serve(asio::ip::tcp::socket socket) {
        try {
            std::string data;
            auto end = co_await asio::async_read_until(socket, asio::dynamic_buffer(data), "\r\n\r\n", asio::use_awaitable);
            // `end` counts the blank line too; `data` may already hold part of the body after it.
            std::string head = data.substr(0, end);
            Request r;
            // For "GET /a?b=1 HTTP/1.1" the method is "GET", the path "/a" and the query "b=1".
            auto sp1 = head.find(' '), sp2 = head.find(' ', sp1 + 1);
            r.method = head.substr(0, sp1);
            std::string target = head.substr(sp1 + 1, sp2 - sp1 - 1);
            auto q = target.find('?');
            r.path = target.substr(0, q);
            r.query = q == std::string::npos ? "" : target.substr(q + 1);
            size_t length = 0;
            // Starts at the end of the request line, so only headers are examined; the closing
            // blank line has no colon and is skipped.
            for (size_t at = head.find("\r\n"); at != std::string::npos && at < head.size(); at = head.find("\r\n", at + 2)) {
                auto line = head.substr(at + 2, head.find("\r\n", at + 2) - at - 2);
                auto colon = line.find(':');
                if (colon == std::string::npos) continue;
                std::string name = line.substr(0, colon);
                for (auto& c : name) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
                if (name == "content-length") length = std::stoul(line.substr(colon + 1));
            }
            std::string body = data.substr(end);
            // With a length of 30 and 10 bytes already read, this waits for exactly the other 20.
            if (body.size() < length) {
                std::string rest(length - body.size(), '\0');
                co_await asio::async_read(socket, asio::buffer(rest), asio::use_awaitable);
                body += rest;
            }
            r.body = body.substr(0, length);
            std::string html;
            bool found = false;
            {
                // The lock ends with this block, before the coroutine suspends to write. Recording
                // comes before the reply, so a test that sees the page also finds its request, and
                // 404s are recorded too.
                std::lock_guard lock(mutex);
                seen.push_back(r);
                if (auto it = pages.find(r.path); it != pages.end()) {
                    html = it->second;
                    found = true;
                }
            }
            // no-store makes a repeated visit reach the server again, so it is counted.
            std::string out = std::string("HTTP/1.1 ") + (found ? "200 OK" : "404 Not Found") +
                              "\r\nContent-Type: text/html; charset=utf-8\r\nCache-Control: no-store\r\nContent-Length: " +
                              std::to_string(html.size()) + "\r\nConnection: close\r\n\r\n" + html;
            co_await asio::async_write(socket, asio::buffer(out), asio::use_awaitable);
            std::error_code ec;
            socket.shutdown(asio::ip::tcp::socket::shutdown_both, ec);
        } catch (const std::exception&) {
            // A connection the engine opened and dropped unused.
        }
    }

    asio::awaitable<void> accept() {
        for (;;) {
            auto socket = co_await acceptor.async_accept(asio::use_awaitable);
            asio::co_spawn(io, serve(std::move(socket)), asio::detached);
        }
    }
};

PageServer::PageServer() : impl_(std::make_unique<Impl>()) {
    // Queued before the thread starts, since run() returns at once when it has no work.
    asio::co_spawn(impl_->io, impl_->accept(), asio::detached);
    impl_->thread = std::thread([this] { impl_->io.run(); });
}

PageServer::~PageServer() {
    // Makes run() return so that the join can finish; `impl_` must outlive the thread.
    impl_->io.stop();
    impl_->thread.join();
}

void PageServer::page(const std::string& path, const std::string& html) {
    std::lock_guard lock(impl_->mutex);
    impl_->pages[path] = html;
}

int PageServer::port() const { return impl_->acceptor.local_endpoint().port(); }

std::string PageServer::url(const std::string& path) const {
    return "http://127.0.0.1:" + std::to_string(port()) + path;
}

std::vector<PageServer::Request> PageServer::requests() const {
    std::lock_guard lock(impl_->mutex);
    return impl_->seen;
}

std::vector<PageServer::Request> PageServer::requests(const std::string& path) const {
    std::vector<Request> out;
    // Takes the locked copy from requests(); locking here as well would deadlock, as the mutex
    // isn't recursive.
    for (auto& r : requests())
        if (r.path == path) out.push_back(r);
    return out;
}

} // namespace didid::test
