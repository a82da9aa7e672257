/*
 * Opens a shared library at the first request for one of its symbols and hands out symbol
 * addresses from the handle kept since then. Failures become LazyLibraryError, and a mutex-guarded
 * set of names lets tests make a library count as absent.
 */
#include "zorvline_shared/lazy_library.h"

#include <dlfcn.h>

#include <set>
#include <string>

namespace zorv {

namespace {
std::mutex lazyLibraryMissingMutex;
std::set<std::string> &lazyLibraryMissing() {
    static std::set<std::string> missing;
    return missing;
}
bool lazyLibraryIsMissing(const char *soname) {
    const std::lock_guard<std::mutex> lock(lazyLibraryMissingMutex);
    return lazyLibraryMissing().count(soname) > 0;
}
} // namespace

void LazyLibrary::setMissingForTests(const char *soname, bool missing) {
    const std::lock_guard<std::mutex> lock(lazyLibraryMissingMutex);
    if (missing)
        lazyLibraryMissing().insert(soname);
    else
        lazyLibraryMissing().erase(soname);
}

void *LazyLibrary::address(const char *name) {
    // Asked on every call, before the handle, so a library that is already open can still be taken
    // away.
    if (lazyLibraryIsMissing(_soname))
        throw LazyLibraryError(std::string(_soname) + " cannot be opened: taken away by the test");
    const std::lock_guard<std::mutex> lock(_mutex);
    // A failed open leaves the handle null, so the next call tries again.
    if (!_handle) {
        // Its own symbols first and none of them for later libraries: it stays out of the
        // look-ups of everything loaded after it.
        _handle = dlopen(_soname, RTLD_NOW | RTLD_LOCAL);
        if (!_handle) {
            const char *why = dlerror();
            throw LazyLibraryError(std::string(_soname) + " cannot be opened: " + (why ? why : "unknown error"));
        }
    }
    // Clears any older error, so the text read after dlsym belongs to this look-up.
    dlerror();
    void *found = dlsym(_handle, name);
    if (!found) {
        const char *why = dlerror();
        throw LazyLibraryError(std::string(_soname) + " has no " + name + (why ? std::string(": ") + why : std::string()));
    }
    return found;
}

} // namespace zorv
