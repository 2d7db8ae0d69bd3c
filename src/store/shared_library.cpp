#include "store/shared_library.h"

#include <dlfcn.h>

namespace valmorka {

SharedLibrary::SharedLibrary(std::string soname) : m_soname(std::move(soname)), m_file(m_soname) {}

void SharedLibrary::openInstead(std::string file) {
    m_file = std::move(file);
}

void SharedLibrary::open() {
    std::call_once(m_once, [this] {
        // Every symbol bound now: a library that lacks one fails here, not in the middle of a sale.
        m_handle = dlopen(m_file.c_str(), RTLD_NOW | RTLD_LOCAL);
        if (!m_handle) {
            const char* why = dlerror();
            m_error = why ? why : "?";
        }
    });
}

void* SharedLibrary::find(const char* name) {
    open();
    return m_handle ? dlsym(m_handle, name) : nullptr;
}

std::string SharedLibrary::failure(const char* name) {
    open();
    if (!m_handle) return "Knihovnu " + m_soname + " nelze načíst: " + m_error;
    return "V knihovně " + m_soname + " chybí funkce " + name + ".";
}

} // namespace valmorka
