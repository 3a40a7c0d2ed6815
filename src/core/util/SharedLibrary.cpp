#include "core/util/SharedLibrary.h"

#include <dlfcn.h>

namespace didid {

SharedLibrary SharedLibrary::open(const std::string& soname) {
    // Its own namespace of symbols: nothing else in the process binds to it by accident.
    void* handle = ::dlopen(soname.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!handle) {
        const char* why = ::dlerror();
        throw SharedLibraryError("Couldn't load " + soname + ": " + (why ? why : "not found"));
    }
    return SharedLibrary(handle, soname);
}

void* SharedLibrary::symbol(const char* name) const {
    ::dlerror();
    void* fn = ::dlsym(handle_, name);
    if (!fn) throw SharedLibraryError(soname_ + " has no function " + name);
    return fn;
}

} // namespace didid
