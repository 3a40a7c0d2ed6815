#include "mcp/http/RequestParser.h"

#include <llhttp.h>

namespace didid {

struct RequestParser::State {
    llhttp_t parser{};
    llhttp_settings_t settings{};
    HttpLimits limits;

    HTTPRequest current;
    std::string field;
    std::string value;
    bool inValue = false;
    bool valueAtBufferEnd = false;
    // The end of the bytes being parsed now.
    const char* bufferEnd = nullptr;
    size_t headBytes = 0;
    bool headTooLarge = false;
    bool bodyTooLarge = false;
    bool begun = false;
    bool headersDone = false;
    bool complete = false;
    bool keepAlive = true;
    bool wantsContinue = false;
    // The body being received; handed to the request whole, without a copy.
    std::string bodyStore;

    static State& of(llhttp_t* p) { return *static_cast<State*>(p->data); }

    int countHead(size_t n) {
        headBytes += n;
        if (headBytes > limits.maxHead) {
            headTooLarge = true;
            return HPE_USER;
        }
        return HPE_OK;
    }

    void endHeader() {
        if (!inValue && field.empty()) return;
        current.headers[asciiLower(field)] = value;
        field.clear();
        value.clear();
        inValue = false;
    }

    void reset() {
        current = HTTPRequest{};
        bodyStore.clear();
        field.clear();
        value.clear();
        inValue = false;
        headBytes = 0;
        begun = true;
        headersDone = false;
        complete = false;
        wantsContinue = false;
    }

    static int onMessageBegin(llhttp_t* p) {
        of(p).reset();
        return HPE_OK;
    }
    static int onUrl(llhttp_t* p, const char* at, size_t n) {
        auto& s = of(p);
        s.current.path.append(at, n);
        return s.countHead(n);
    }
    static int onHeaderField(llhttp_t* p, const char* at, size_t n) {
        auto& s = of(p);
        if (s.inValue) s.endHeader();
        s.field.append(at, n);
        return s.countHead(n);
    }
    static int onHeaderValue(llhttp_t* p, const char* at, size_t n) {
        auto& s = of(p);
        // llhttp hands a folded continuation line (obs-fold) over as more of the value;
        // such a header is refused. A value merely split between two reads continues
        // where the previous read ended.
        if (s.inValue && !s.valueAtBufferEnd) return HPE_USER;
        s.inValue = true;
        s.valueAtBufferEnd = at + n == s.bufferEnd;
        s.value.append(at, n);
        return s.countHead(n);
    }
    static int onHeadersComplete(llhttp_t* p) {
        auto& s = of(p);
        s.endHeader();
        s.headersDone = true;
        s.current.method = llhttp_method_name(static_cast<llhttp_method_t>(p->method));
        s.current.versionMajor = p->http_major;
        s.current.versionMinor = p->http_minor;
        if (p->http_major != 1) return HPE_USER;
        // One framing only: llhttp lets an empty Transfer-Encoding pass beside a
        // Content-Length, and two framings read differently are how requests are smuggled.
        if (s.current.headers.count("transfer-encoding") &&
            (s.current.headers.count("content-length") || !(p->flags & F_CHUNKED)))
            return HPE_USER;
        // A declared length beyond the limit is refused before its body is read.
        if ((p->flags & F_CONTENT_LENGTH) && p->content_length > s.limits.maxBody) {
            s.bodyTooLarge = true;
            return HPE_USER;
        }
        auto expect = s.current.headers.find("expect");
        s.wantsContinue = expect != s.current.headers.end() && asciiLower(expect->second) == "100-continue" &&
                          p->http_minor >= 1;
        // Stop before a body, so the server can judge the head before reading on.
        bool bodyFollows = (p->flags & F_CHUNKED) || ((p->flags & F_CONTENT_LENGTH) && p->content_length > 0);
        return bodyFollows ? HPE_PAUSED : HPE_OK;
    }
    static int onBody(llhttp_t* p, const char* at, size_t n) {
        auto& s = of(p);
        if (s.bodyStore.size() + n > s.limits.maxBody) {
            s.bodyTooLarge = true;
            return HPE_USER;
        }
        s.bodyStore.append(at, n);
        return HPE_OK;
    }
    static int onMessageComplete(llhttp_t* p) {
        auto& s = of(p);
        s.complete = true;
        s.begun = false;
        // No protocol upgrades: a request that asks for one is answered, then the
        // connection ends.
        s.keepAlive = llhttp_should_keep_alive(p) != 0 && !p->upgrade;
        // Stop right after this request; the next one is parsed once it was answered.
        return HPE_PAUSED;
    }
};

RequestParser::RequestParser(HttpLimits limits) : state_(std::make_unique<State>()) {
    auto& s = *state_;
    s.limits = limits;
    llhttp_settings_init(&s.settings);
    s.settings.on_message_begin = &State::onMessageBegin;
    s.settings.on_url = &State::onUrl;
    s.settings.on_header_field = &State::onHeaderField;
    s.settings.on_header_value = &State::onHeaderValue;
    s.settings.on_headers_complete = &State::onHeadersComplete;
    s.settings.on_body = &State::onBody;
    s.settings.on_message_complete = &State::onMessageComplete;
    llhttp_init(&s.parser, HTTP_REQUEST, &s.settings);
    s.parser.data = &s;
    // llhttp_init leaves every lenient mode off; say so where it matters.
    llhttp_set_lenient_headers(&s.parser, 0);
    llhttp_set_lenient_chunked_length(&s.parser, 0);
    llhttp_set_lenient_keep_alive(&s.parser, 0);
    llhttp_set_lenient_transfer_encoding(&s.parser, 0);
}

RequestParser::~RequestParser() = default;

RequestParser::Result RequestParser::feed(std::string_view data) {
    auto& s = *state_;
    if (llhttp_get_errno(&s.parser) == HPE_PAUSED) llhttp_resume(&s.parser);
    s.complete = false;
    s.bufferEnd = data.data() + data.size();
    llhttp_errno_t err = llhttp_execute(&s.parser, data.data(), data.size());
    if (err == HPE_OK) return {Status::needMore, data.size()};
    if ((err == HPE_PAUSED || err == HPE_PAUSED_UPGRADE) && s.complete) {
        size_t consumed = static_cast<size_t>(llhttp_get_error_pos(&s.parser) - data.data());
        if (err == HPE_PAUSED_UPGRADE) s.keepAlive = false;
        return {Status::request, consumed};
    }
    if (err == HPE_PAUSED && s.headersDone)
        return {Status::head, static_cast<size_t>(llhttp_get_error_pos(&s.parser) - data.data())};
    if (s.bodyTooLarge) return {Status::bodyTooLarge, 0};
    if (s.headTooLarge) return {Status::headTooLarge, 0};
    return {Status::malformed, 0};
}

HTTPRequest RequestParser::take() {
    auto& s = *state_;
    HTTPRequest out = std::move(s.current);
    out.body.swap(s.bodyStore);
    s.current = HTTPRequest{};
    return out;
}

const HTTPRequest& RequestParser::head() const { return state_->current; }

RequestParser::Phase RequestParser::phase() const {
    const auto& s = *state_;
    if (!s.begun) return Phase::between;
    return s.headersDone ? Phase::body : Phase::head;
}

bool RequestParser::keepAlive() const { return state_->keepAlive; }

bool RequestParser::expectsContinue() const {
    return state_->headersDone && !state_->complete && state_->wantsContinue;
}

} // namespace didid
