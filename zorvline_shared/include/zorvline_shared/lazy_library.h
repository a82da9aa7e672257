#pragma once
// A shared library opened at its first use instead of with the program: a library that only
// some feature uses (archives, encryption) would otherwise be mapped, relocated and bound, with
// the libraries it brings, at every start before main(). The program names only its soname;
// its functions are looked up by name and typed from the library's own header:
//
//   #define ZIP_FUNCTIONS(F) F(zip_open) F(zip_close)
//   ZORV_LAZY_FUNCTIONS(ZipFunctions, ZIP_FUNCTIONS)
//   const ZipFunctions &zipFunctions() {
//       static LazyLibrary library("libzip.so.4");
//       static const ZipFunctions functions(library); // retried at the next call when it throws
//       return functions;
//   }
//   zipFunctions().zip_open(path, flags, &error);
#include <mutex>
#include <stdexcept>

namespace zorv {

// The library or one of its functions cannot be had; the message names which.
class LazyLibraryError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

class LazyLibrary {
public:
    explicit LazyLibrary(const char *soname) : _soname(soname) {}
    LazyLibrary(const LazyLibrary &) = delete;
    LazyLibrary &operator=(const LazyLibrary &) = delete;

    const char *soname() const { return _soname; }
    // The address of `name`, the library opened at the first call (never closed); throws
    // LazyLibraryError when the library cannot be opened or has no such name.
    void *address(const char *name);
    template <class Function>
    Function function(const char *name) {
        return reinterpret_cast<Function>(address(name));
    }
    // Tests: while set, a library of that soname fails as one that is not installed, opened
    // already or not.
    static void setMissingForTests(const char *soname, bool missing);

private:
    const char *_soname;
    std::mutex _mutex;
    void *_handle = nullptr;
};

} // namespace zorv

#define ZORV_LAZY_FUNCTION_FIELD(name) decltype(&::name) name;
#define ZORV_LAZY_FUNCTION_RESOLVE(name) name = library.function<decltype(&::name)>(#name);
// A table of the functions LIST names, each a member of that name and of the type its header
// declares, all looked up when the table is made.
#define ZORV_LAZY_FUNCTIONS(Table, LIST)                                                                               \
    struct Table {                                                                                                     \
        LIST(ZORV_LAZY_FUNCTION_FIELD)                                                                                 \
        explicit Table(::zorv::LazyLibrary &library) { LIST(ZORV_LAZY_FUNCTION_RESOLVE) }                             \
    };
