/*
 * Performs blocking HTTP exchanges through a libcurl that is loaded at run time, and offers two
 * small URL helpers. performHttp() fetches the function table, sets up one easy handle per call
 * and lets collect() append the answer to the response body through a Sink. Failures to load,
 * start or finish a transfer are thrown as HttpTransportError, while an HTTP error status is
 * returned like any other answer for the caller to judge.
 */
#include "agent/apps/HttpClient.h"

#include "core/util/SharedLibrary.h"

#include <curl/curl.h>

#include <memory>

namespace didid {

namespace {

// The functions of libcurl the exchanges call.
struct CurlFunctions {
    // decltype takes each pointer's type from curl.h without calling the function, so the
    // signatures follow the header while the addresses are filled in at run time.
    decltype(&::curl_global_init) globalInit;
    decltype(&::curl_easy_init) easyInit;
    decltype(&::curl_easy_cleanup) easyCleanup;
    decltype(&::curl_easy_setopt) easySetopt;
    decltype(&::curl_easy_perform) easyPerform;
    decltype(&::curl_easy_getinfo) easyGetinfo;
    decltype(&::curl_easy_strerror) easyStrerror;
    decltype(&::curl_slist_append) slistAppend;
    decltype(&::curl_slist_free_all) slistFreeAll;
};

// Opened and set up once per library; a failed load is tried again with the next exchange.
const CurlFunctions& curlFunctions(const std::string& library) {
    try {
        return SharedLibrary::tableOf<CurlFunctions>(library, [](const SharedLibrary& lib, CurlFunctions& f) {
            lib.resolve(f.globalInit, "curl_global_init");
            lib.resolve(f.easyInit, "curl_easy_init");
            lib.resolve(f.easyCleanup, "curl_easy_cleanup");
            lib.resolve(f.easySetopt, "curl_easy_setopt");
            lib.resolve(f.easyPerform, "curl_easy_perform");
            lib.resolve(f.easyGetinfo, "curl_easy_getinfo");
            lib.resolve(f.easyStrerror, "curl_easy_strerror");
            lib.resolve(f.slistAppend, "curl_slist_append");
            lib.resolve(f.slistFreeAll, "curl_slist_free_all");
            // libcurl's global setup has to come before its other calls, so it runs here, before
            // the table is handed out.
            f.globalInit(CURL_GLOBAL_DEFAULT);
        });
    } catch (const SharedLibraryError& e) {
        // Translated so that callers handle one exception type for load and transfer failures
        // alike.
        throw HttpTransportError(e.what());
    }
}

struct Sink {
    std::string* body;
    std::optional<size_t> limit;
    bool overflowed = false;
};

// libcurl calls this for each piece of the body as it arrives. With a limit of 10 and 6 bytes
// stored, a piece of 4 is accepted, while a piece of 5 would make 11 and is refused whole.
size_t collect(char* data, size_t size, size_t count, void* out) {
    auto* sink = static_cast<Sink*>(out);
    if (sink->limit && sink->body->size() + size * count > *sink->limit) {
        // Returning short makes libcurl stop the transfer.
        sink->overflowed = true;
        return 0;
    }
    sink->body->append(data, size * count);
    return size * count;
}

} // namespace

HttpResponse performHttp(const HttpRequest& request, const std::string& library) {
    const auto& c = curlFunctions(library);
    // Both owners release through the loaded library's own functions, so the handle and the header
    // list are freed on the throwing paths as well.
    std::unique_ptr<CURL, decltype(c.easyCleanup)> curl(c.easyInit(), c.easyCleanup);
    if (!curl) throw HttpTransportError("Could not start a network request.");
    struct curl_slist* headers = nullptr;
    for (auto& [name, value] : request.headers) headers = c.slistAppend(headers, (name + ": " + value).c_str());
    // libcurl keeps the list pointer without copying the list, so this owner must live until the
    // transfer has ended.
    std::unique_ptr<curl_slist, decltype(c.slistFreeAll)> headerList(headers, c.slistFreeAll);

    HttpResponse response;
    CURL* h = curl.get();
    c.easySetopt(h, CURLOPT_URL, request.url.c_str());
    c.easySetopt(h, CURLOPT_CUSTOMREQUEST, request.method.c_str());
    c.easySetopt(h, CURLOPT_HTTPHEADER, headerList.get());
    c.easySetopt(h, CURLOPT_TIMEOUT_MS, static_cast<long>(std::chrono::milliseconds(request.timeout).count()));
    // Keeps libcurl from using signals for timeouts, which matters because exchanges run on worker
    // threads.
    c.easySetopt(h, CURLOPT_NOSIGNAL, 1L);
    // Only the web's own schemes, also after a redirect.
    c.easySetopt(h, CURLOPT_PROTOCOLS_STR, "http,https");
    c.easySetopt(h, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
    c.easySetopt(h, CURLOPT_WRITEFUNCTION, collect);
    // libcurl gets the addresses of this local and of response.body, so both must stay in place
    // until easyPerform returns.
    Sink sink{&response.body, request.maxBody};
    c.easySetopt(h, CURLOPT_WRITEDATA, &sink);
    if (request.body) {
        // libcurl does not copy the body, so the request must outlive the transfer. The explicit
        // size lets it contain zero bytes, which would otherwise end it early.
        c.easySetopt(h, CURLOPT_POSTFIELDS, request.body->data());
        c.easySetopt(h, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(request.body->size()));
    } else if (request.method == "GET") {
        c.easySetopt(h, CURLOPT_HTTPGET, 1L);
    }
    CURLcode rc = c.easyPerform(h);
    // Tested before rc, because a refused piece also makes libcurl report a general write error
    // that would hide the real cause. The limit is known to be set here, since collect() sets the
    // flag only when there is one.
    if (sink.overflowed)
        throw HttpTransportError("The answer was larger than " + std::to_string(*request.maxBody) + " bytes.");
    if (rc != CURLE_OK) throw HttpTransportError(c.easyStrerror(rc));
    c.easyGetinfo(h, CURLINFO_RESPONSE_CODE, &response.status);
    return response;
}

std::string percentEncode(std::string_view text) {
    static const char* hex = "0123456789ABCDEF";
    std::string out;
    out.reserve(text.size());
    // Works on unsigned bytes, so the shift below gives an index from 0 to 15 even for bytes above
    // 127. A space becomes "%20", and "é", which is C3 A9 in UTF-8, becomes "%C3%A9".
    for (unsigned char c : text) {
        bool unreserved = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' ||
                          c == '_' || c == '.' || c == '~';
        if (unreserved) {
            out.push_back(static_cast<char>(c));
        } else {
            out.push_back('%');
            out.push_back(hex[c >> 4]);
            out.push_back(hex[c & 15]);
        }
    }
    return out;
}

bool isWebURL(std::string_view text) {
    auto scheme = text.find("://");
    if (scheme == std::string_view::npos) return false;
    std::string s(text.substr(0, scheme));
    for (auto& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    if (s != "http" && s != "https") return false;
    auto rest = text.substr(scheme + 3);
    auto hostEnd = rest.find_first_of("/?#");
    auto host = rest.substr(0, hostEnd);
    if (host.empty()) return false;
    // Checks the whole address, not just the host, so a space or line break in the path rejects it
    // too. Bytes above 127 are accepted.
    for (unsigned char c : text)
        if (c <= 0x20 || c == 0x7f) return false;
    return true;
}

} // namespace didid
