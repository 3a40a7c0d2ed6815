// Loaded with LD_PRELOAD into the scene run (and every program it starts): records each
// attempt to reach a host that is not this machine, and refuses it, so a run that should
// stay off the network says where it tried to go without getting there. An attempt is a
// connect or a datagram to an address outside loopback, anything to port 53 (a name server,
// loopback or not), a name look-up of a host other than this one, a reverse look-up of an
// address outside loopback, or any query of the name server (the resolver's own calls
// connect inside the C library, past the guard's connect, so each look-up entry point is
// guarded itself). Each is one line of the file DIDID_NETGUARD_LOG names, which the guard
// makes when it loads so a reader can tell a clean run from one without the guard.

#include <arpa/inet.h>
#include <dlfcn.h>
#include <errno.h>
#include <fcntl.h>
#include <netdb.h>
#include <resolv.h>
#include <netinet/in.h>
#include <stdlib.h>
#include <string.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstdio>
#include <string>

namespace {

// Appends one line; open and write are safe from any thread and from a child.
void record(const std::string& what) {
    const char* file = getenv("DIDID_NETGUARD_LOG");
    if (!file || !*file) return;
    int fd = open(file, O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0644);
    if (fd < 0) return;
    char pid[32];
    std::snprintf(pid, sizeof pid, " (pid %d)\n", static_cast<int>(getpid()));
    std::string line = what + pid;
    ssize_t ignored = write(fd, line.data(), line.size());
    (void)ignored;
    close(fd);
}

__attribute__((constructor)) void announce() {
    const char* file = getenv("DIDID_NETGUARD_LOG");
    if (!file || !*file) return;
    int fd = open(file, O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0644);
    if (fd >= 0) close(fd);
}

bool loopback(const sockaddr* a) {
    if (a->sa_family == AF_INET) {
        auto addr = ntohl(reinterpret_cast<const sockaddr_in*>(a)->sin_addr.s_addr);
        // 127/8, and 0.0.0.0, which Linux takes for this machine.
        return (addr >> 24) == 127 || addr == 0;
    }
    const auto* in6 = reinterpret_cast<const sockaddr_in6*>(a);
    if (IN6_IS_ADDR_LOOPBACK(&in6->sin6_addr) || IN6_IS_ADDR_UNSPECIFIED(&in6->sin6_addr)) return true;
    if (IN6_IS_ADDR_V4MAPPED(&in6->sin6_addr)) return in6->sin6_addr.s6_addr[12] == 127;
    return false;
}

// What a destination is, when it is one the guard refuses: "93.184.216.34:443".
std::string refused(const sockaddr* a, socklen_t len) {
    if (!a) return {};
    if (a->sa_family == AF_INET && len >= static_cast<socklen_t>(sizeof(sockaddr_in))) {
        const auto* in = reinterpret_cast<const sockaddr_in*>(a);
        int port = ntohs(in->sin_port);
        if (loopback(a) && port != 53) return {};
        char text[INET_ADDRSTRLEN] = {};
        inet_ntop(AF_INET, &in->sin_addr, text, sizeof text);
        return std::string(text) + ":" + std::to_string(port);
    }
    if (a->sa_family == AF_INET6 && len >= static_cast<socklen_t>(sizeof(sockaddr_in6))) {
        const auto* in6 = reinterpret_cast<const sockaddr_in6*>(a);
        int port = ntohs(in6->sin6_port);
        if (loopback(a) && port != 53) return {};
        char text[INET6_ADDRSTRLEN] = {};
        inet_ntop(AF_INET6, &in6->sin6_addr, text, sizeof text);
        return "[" + std::string(text) + "]:" + std::to_string(port);
    }
    return {};
}

// A name this machine answers for itself, from its hosts file and never a name server.
bool localName(const char* node) {
    if (!node) return true;
    std::string n(node);
    for (auto& c : n) c = static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
    if (n.empty() || n == "localhost" || n == "ip6-localhost" || n == "ip6-loopback") return true;
    if (n.size() > 10 && n.compare(n.size() - 10, 10, ".localhost") == 0) return true;
    char host[256] = {};
    if (gethostname(host, sizeof host - 1) == 0 && n == host) return true;
    // A numeric address is no look-up; connecting to it is checked on its own.
    in6_addr six;
    in_addr four;
    return inet_pton(AF_INET, node, &four) == 1 || inet_pton(AF_INET6, node, &six) == 1;
}

template <class F> F next(const char* name) { return reinterpret_cast<F>(dlsym(RTLD_NEXT, name)); }

} // namespace

extern "C" {

int connect(int fd, const sockaddr* addr, socklen_t len) {
    static auto real = next<int (*)(int, const sockaddr*, socklen_t)>("connect");
    if (auto where = refused(addr, len); !where.empty()) {
        record("connect " + where);
        errno = ENETUNREACH;
        return -1;
    }
    return real(fd, addr, len);
}

ssize_t sendto(int fd, const void* buf, size_t n, int flags, const sockaddr* addr, socklen_t len) {
    static auto real = next<ssize_t (*)(int, const void*, size_t, int, const sockaddr*, socklen_t)>("sendto");
    if (auto where = refused(addr, len); !where.empty()) {
        record("sendto " + where);
        errno = ENETUNREACH;
        return -1;
    }
    return real(fd, buf, n, flags, addr, len);
}

ssize_t sendmsg(int fd, const msghdr* msg, int flags) {
    static auto real = next<ssize_t (*)(int, const msghdr*, int)>("sendmsg");
    if (msg) {
        if (auto where = refused(static_cast<const sockaddr*>(msg->msg_name), msg->msg_namelen); !where.empty()) {
            record("sendmsg " + where);
            errno = ENETUNREACH;
            return -1;
        }
    }
    return real(fd, msg, flags);
}

int getaddrinfo(const char* node, const char* service, const addrinfo* hints, addrinfo** res) {
    static auto real = next<int (*)(const char*, const char*, const addrinfo*, addrinfo**)>("getaddrinfo");
    if (!localName(node)) {
        record(std::string("lookup ") + node);
        return EAI_NONAME;
    }
    return real(node, service, hints, res);
}

int gethostbyname_r(const char* name, hostent* ret, char* buf, size_t len, hostent** result, int* herr) {
    static auto real = next<int (*)(const char*, hostent*, char*, size_t, hostent**, int*)>("gethostbyname_r");
    if (!localName(name)) {
        record(std::string("lookup ") + name);
        if (result) *result = nullptr;
        if (herr) *herr = HOST_NOT_FOUND;
        return ENOENT;
    }
    return real(name, ret, buf, len, result, herr);
}

int gethostbyname2_r(const char* name, int af, hostent* ret, char* buf, size_t len, hostent** result, int* herr) {
    static auto real = next<int (*)(const char*, int, hostent*, char*, size_t, hostent**, int*)>("gethostbyname2_r");
    if (!localName(name)) {
        record(std::string("lookup ") + name);
        if (result) *result = nullptr;
        if (herr) *herr = HOST_NOT_FOUND;
        return ENOENT;
    }
    return real(name, af, ret, buf, len, result, herr);
}

hostent* gethostbyname2(const char* name, int af) {
    static auto real = next<hostent* (*)(const char*, int)>("gethostbyname2");
    if (!localName(name)) {
        record(std::string("lookup ") + name);
        h_errno = HOST_NOT_FOUND;
        return nullptr;
    }
    return real(name, af);
}

// Refuses the whole batch when any of its names is another host's.
int getaddrinfo_a(int mode, gaicb* list[], int count, sigevent* notify) {
    static auto real = next<int (*)(int, gaicb*[], int, sigevent*)>("getaddrinfo_a");
    bool refuse = false;
    for (int i = 0; i < count; ++i)
        if (list[i] && !localName(list[i]->ar_name)) {
            record(std::string("lookup ") + list[i]->ar_name);
            refuse = true;
        }
    if (refuse) return EAI_NONAME;
    return real ? real(mode, list, count, notify) : EAI_SYSTEM;
}

// A reverse look-up asks the name server unless the address is this machine's or only
// its number is wanted.
int getnameinfo(const sockaddr* addr, socklen_t len, char* host, socklen_t hostLen, char* serv, socklen_t servLen,
                int flags) {
    static auto real = next<int (*)(const sockaddr*, socklen_t, char*, socklen_t, char*, socklen_t, int)>("getnameinfo");
    if (host && hostLen && !(flags & NI_NUMERICHOST) && addr &&
        (addr->sa_family == AF_INET || addr->sa_family == AF_INET6) && !loopback(addr)) {
        char text[INET6_ADDRSTRLEN] = {};
        const void* where = addr->sa_family == AF_INET
                                ? static_cast<const void*>(&reinterpret_cast<const sockaddr_in*>(addr)->sin_addr)
                                : static_cast<const void*>(&reinterpret_cast<const sockaddr_in6*>(addr)->sin6_addr);
        inet_ntop(addr->sa_family, where, text, sizeof text);
        record(std::string("reverse lookup ") + text);
        return EAI_NONAME;
    }
    return real(addr, len, host, hostLen, serv, servLen, flags);
}

// Every query goes to the name server, whatever the name, and is refused; the library
// exports each under two names.
int res_query(const char* name, int, int, unsigned char*, int) {
    record(std::string("query ") + (name ? name : ""));
    h_errno = HOST_NOT_FOUND;
    return -1;
}
int __res_query(const char* name, int c, int t, unsigned char* answer, int len) {
    return res_query(name, c, t, answer, len);
}
int res_search(const char* name, int, int, unsigned char*, int) {
    record(std::string("query ") + (name ? name : ""));
    h_errno = HOST_NOT_FOUND;
    return -1;
}
int __res_search(const char* name, int c, int t, unsigned char* answer, int len) {
    return res_search(name, c, t, answer, len);
}
int res_nquery(res_state state, const char* name, int, int, unsigned char*, int) {
    record(std::string("query ") + (name ? name : ""));
    if (state) state->res_h_errno = HOST_NOT_FOUND;
    return -1;
}
int __res_nquery(res_state state, const char* name, int c, int t, unsigned char* answer, int len) {
    return res_nquery(state, name, c, t, answer, len);
}
int res_nsearch(res_state state, const char* name, int, int, unsigned char*, int) {
    record(std::string("query ") + (name ? name : ""));
    if (state) state->res_h_errno = HOST_NOT_FOUND;
    return -1;
}

hostent* gethostbyname(const char* name) {
    static auto real = next<hostent* (*)(const char*)>("gethostbyname");
    if (!localName(name)) {
        record(std::string("lookup ") + name);
        h_errno = HOST_NOT_FOUND;
        return nullptr;
    }
    return real(name);
}

} // extern "C"
