#pragma once

// Web pages for the browser tests, served on 127.0.0.1 from a table of paths. Each
// connection is served on its own, so the engine's idle pre-opened connections hold
// nothing up.

#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace didid::test {

class PageServer {
public:
    struct Request {
        std::string method, path, query, body;
    };

    PageServer();
    ~PageServer();

    // Serves `html` at `path` (a 404 for paths without a page).
    void page(const std::string& path, const std::string& html);
    std::string url(const std::string& path = "/") const;
    int port() const;
    std::vector<Request> requests() const;
    // Requests for `path`.
    std::vector<Request> requests(const std::string& path) const;

    struct Impl;

private:
    std::unique_ptr<Impl> impl_;
};

} // namespace didid::test
