#include "store/errors.h"

#include <cstdlib>
#include <cxxabi.h>
#include <memory>
#include <typeinfo>

namespace valmorka {

WriteError::WriteError(const std::string& path) : Error("Unable to write to " + path), m_path(path) {}

std::string errorTypeName(const std::exception& e) {
    if (auto* own = dynamic_cast<const Error*>(&e)) return own->typeName();
    const char* mangled = typeid(e).name();
    int status = 0;
    std::unique_ptr<char, decltype(&std::free)> demangled(
        abi::__cxa_demangle(mangled, nullptr, nullptr, &status), &std::free);
    return status == 0 && demangled ? std::string(demangled.get()) : std::string(mangled);
}

} // namespace valmorka
