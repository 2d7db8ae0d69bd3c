#pragma once

#include <mutex>
#include <string>

namespace valmorka {

// A shared library opened at its first use instead of at the program's start, so that a command that
// never sends, exports or uploads does not pay for loading it and everything it depends on. Safe to use
// from several threads; never closed, so the functions it handed out stay valid for the whole run.
class SharedLibrary {
public:
    explicit SharedLibrary(std::string soname);
    SharedLibrary(const SharedLibrary&) = delete;
    SharedLibrary& operator=(const SharedLibrary&) = delete;

    // The address of the function `name` in the library or the libraries it depends on; null when
    // the library cannot be opened or lacks the function.
    void* find(const char* name);
    // Why find() returned null: "Knihovnu libcurl.so.4 nelze načíst: …".
    std::string failure(const char* name);

    // Opens `file` in place of the soname: lets a test see a missing library. Only before first use.
    void openInstead(std::string file);

private:
    void open();

    const std::string m_soname;
    std::string m_file;
    std::once_flag m_once;
    void* m_handle = nullptr;
    std::string m_error;
};

// The function `name` of `library` as the function type F the calling code was compiled against;
// throws E(errorArgs..., failure) when it is missing, the error the callers of that library already
// report.
template <class E, class F, class... A>
F* requireFunction(SharedLibrary& library, const char* name, A... errorArgs) {
    if (void* p = library.find(name)) return reinterpret_cast<F*>(p);
    throw E(errorArgs..., library.failure(name));
}

// The same, or null when missing: for the functions that release what only a loaded library made.
template <class F> F* optionalFunction(SharedLibrary& library, const char* name) {
    return reinterpret_cast<F*>(library.find(name));
}

} // namespace valmorka
