/*
 * Turns an exception into the Czech sentence the shopkeeper reads and into the type name the error
 * log writes. Both look for the core's own classes by dynamic_cast first and fall back on what a
 * plain std::exception offers.
 */
#include "store/errors.h"

#include <cerrno>
#include <cstdlib>
#include <cxxabi.h>
#include <memory>
#include <typeinfo>

namespace valmorka {

WriteError::WriteError(const std::string& path, int error)
    : Error("Unable to write to " + path), m_path(path), m_error(error) {}

std::string writeFailureReason(int error) {
    switch (error) {
    case 0:
        return {};
    case ENOSPC:
    case EDQUOT:
        return "na disku není dost místa";
    case EROFS:
        return "disk je jen pro čtení";
    case EACCES:
    case EPERM:
        return "chybí oprávnění k zápisu";
    case ENOENT:
    case ENOTDIR:
        return "adresář neexistuje";
    case ENAMETOOLONG:
        return "jméno souboru je příliš dlouhé";
    case EIO:
        return "chyba čtení nebo zápisu disku";
    case EISDIR:
    case ENXIO:
        return "není to obyčejný soubor";
    default:
        return "chyba systému " + std::to_string(error);
    }
}

std::string czechDescription(const std::exception& e) {
    if (auto* w = dynamic_cast<const WriteError*>(&e)) {
        // An error of 0 gives an empty reason and no parenthesis; ENOSPC for a.txt gives "Nelze
        // zapsat do souboru a.txt (na disku není dost místa).".
        const std::string reason = writeFailureReason(w->error());
        return "Nelze zapsat do souboru " + w->path() + (reason.empty() ? "" : " (" + reason + ")") + ".";
    }
    return e.what();
}

std::string errorTypeName(const std::exception& e) {
    if (auto* own = dynamic_cast<const Error*>(&e)) return own->typeName();
    const char* mangled = typeid(e).name();
    int status = 0;
    // __cxa_demangle allocates its result with malloc, so the pointer must release it with free,
    // not delete. When demangling fails, the mangled name is returned.
    std::unique_ptr<char, decltype(&std::free)> demangled(
        abi::__cxa_demangle(mangled, nullptr, nullptr, &status), &std::free);
    return status == 0 && demangled ? std::string(demangled.get()) : std::string(mangled);
}

} // namespace valmorka
