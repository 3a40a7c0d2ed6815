// Asks the C library one look-up through the entry point named on the command line
// ("gethostbyname_r example.com"), and says "answered" or "refused": the network guard's
// test runs it under the guard for each entry point.

#include <arpa/inet.h>
#include <netdb.h>
#include <netinet/in.h>
#include <resolv.h>
#include <string.h>
#include <sys/socket.h>

#include <cstdio>
#include <string>

// Runs one of seven C library look-up calls, picked by the first argument, on the name or address
// in the second. Exit status 0 covers both outcomes, so a caller has to read the printed word.
// Status 2, with nothing printed, means a wrong argument count, an unknown entry point, or a
// getnameinfo argument that is not an IPv4 address.
int main(int argc, char** argv) {
    if (argc != 3) return 2;
    const std::string call = argv[1];
    const char* name = argv[2];
    bool answered = false;
    if (call == "gethostbyname_r" || call == "gethostbyname2_r") {
        hostent entry{}, *result = nullptr;
        char buf[8192];
        int herr = 0;
        int rc = call == "gethostbyname_r" ? gethostbyname_r(name, &entry, buf, sizeof buf, &result, &herr)
                                           : gethostbyname2_r(name, AF_INET, &entry, buf, sizeof buf, &result, &herr);
        // A return of 0 alone is not an answer: the call can succeed and still leave result null
        // when the host is not found.
        answered = rc == 0 && result;
    } else if (call == "gethostbyname2") {
        answered = gethostbyname2(name, AF_INET) != nullptr;
    } else if (call == "getaddrinfo_a") {
        gaicb request{};
        request.ar_name = name;
        gaicb* list[] = {&request};
        // The first check covers handing in the batch, the second the outcome of this one request.
        answered = getaddrinfo_a(GAI_WAIT, list, 1, nullptr) == 0 && gai_error(&request) == 0;
        if (request.ar_result) freeaddrinfo(request.ar_result);
    } else if (call == "res_query" || call == "res_search") {
        unsigned char answer[4096];
        int n = call == "res_query" ? res_query(name, ns_c_in, ns_t_a, answer, sizeof answer)
                                    : res_search(name, ns_c_in, ns_t_a, answer, sizeof answer);
        answered = n > 0;
    } else if (call == "getnameinfo") {
        sockaddr_in address{};
        address.sin_family = AF_INET;
        if (inet_pton(AF_INET, name, &address.sin_addr) != 1) return 2;
        char host[NI_MAXHOST];
        // NI_NAMEREQD turns an address without a name into an error; otherwise its number would
        // come back as text and count as answered.
        answered = getnameinfo(reinterpret_cast<sockaddr*>(&address), sizeof address, host, sizeof host, nullptr, 0,
                               NI_NAMEREQD) == 0;
    } else {
        return 2;
    }
    std::printf("%s\n", answered ? "answered" : "refused");
    return 0;
}
