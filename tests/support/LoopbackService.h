#pragma once

#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace didid::test {

// A small HTTP/1.1 server on 127.0.0.1 standing in for an outside web service. One request
// per connection; the handler answers every request.
class LoopbackService {
public:
    struct Request {
        std::string method, target, path, query, body;
        std::map<std::string, std::string> headers;  // names lower-cased
    };
    struct Response {
        int status = 200;
        std::string body;
        std::string contentType = "application/json";
    };
    using Handler = std::function<Response(const Request&)>;

    explicit LoopbackService(Handler handler);
    ~LoopbackService();

    int port() const;
    std::string url() const;  // "http://127.0.0.1:<port>"
    std::vector<Request> requests() const;
    void setHandler(Handler handler);

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

} // namespace didid::test
