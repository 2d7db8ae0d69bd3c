// The functions are defined here by name; curl.h's type-checking macros would replace the definitions.
#define CURL_DISABLE_TYPECHECK

#include "net/curl_library.h"

#include "net/http_client.h"

#include <curl/curl.h>

#include <cstdarg>

namespace valmorka {

// Created at the first call, which the language makes thread-safe, and shared by all the functions
// below, so they all look in the same library.
SharedLibrary& curlLibrary() {
    static SharedLibrary library("libcurl.so.4");
    return library;
}

} // namespace valmorka

using valmorka::curlLibrary;

// Hidden: the program's definitions never stand in for libcurl's inside another library.
#define VALMORKA_SHIM extern "C" __attribute__((visibility("hidden")))
// For use inside a function of the same name: decltype(fn) takes the exact type from curl.h and
// #fn the name to look up. The pointer is static, so the lookup succeeds once and is then reused;
// if it throws, the next call tries again. Calling through `real` also keeps the definition from
// calling itself.
#define VALMORKA_REAL(fn)                                                                                    \
    static auto* const real = valmorka::requireFunction<valmorka::HttpError, decltype(fn)>(                  \
        curlLibrary(), #fn, valmorka::HttpError::Kind::Other)
// For functions that release something. They run in destructors such as CurlHandle's, where an
// exception would end the program, so a missing function leaves a null pointer to be tested.
#define VALMORKA_REAL_OR_NULL(fn)                                                                            \
    static auto* const real = valmorka::optionalFunction<decltype(fn)>(curlLibrary(), #fn)

// The first libcurl call a CurlHandle makes, so a library that cannot be used shows up here,
// before any handle exists.
VALMORKA_SHIM CURLcode curl_global_init(long flags) {
    VALMORKA_REAL(curl_global_init);
    return real(flags);
}

VALMORKA_SHIM CURL* curl_easy_init() {
    VALMORKA_REAL(curl_easy_init);
    return real();
}

// libcurl's own declarations end their named parameters with an enum, which is int-sized and so not
// promoted: va_start is well-defined on it.
#pragma GCC diagnostic ignored "-Wvarargs"
static_assert(sizeof(CURLoption) >= sizeof(int) && sizeof(CURLINFO) >= sizeof(int));

// The one argument is read as the type libcurl reads for the option's range, and passed on as that.
VALMORKA_SHIM CURLcode curl_easy_setopt(CURL* curl, CURLoption option, ...) {
    VALMORKA_REAL(curl_easy_setopt);
    va_list args;
    va_start(args, option);
    // Stays the answer for an option outside the known ranges: its argument type is unknown, so
    // nothing is read or passed on.
    CURLcode result = CURLE_UNKNOWN_OPTION;
    // An option's number is the base of its type plus a running number, and the division drops the
    // latter: 99 (CURLOPT_NOSIGNAL) gives 0, a long; 10010 (CURLOPT_ERRORBUFFER) gives 10000, an
    // object pointer; 20219 (CURLOPT_XFERINFOFUNCTION) gives 20000, a function pointer.
    const int type = static_cast<int>(option) / 10000 * 10000;
    switch (type) {
    case CURLOPTTYPE_LONG:
        // Callers must pass a real long, 1L and not 1: the compiler does not convert variadic
        // arguments, and reading an int as a long is undefined.
        result = real(curl, option, va_arg(args, long));
        break;
    case CURLOPTTYPE_OBJECTPOINT:
    case CURLOPTTYPE_BLOB:
        // Strings, lists and callback data all arrive as plain pointers; a nullptr argument is
        // passed as a null void*, so it can be read here too.
        result = real(curl, option, va_arg(args, void*));
        break;
    case CURLOPTTYPE_FUNCTIONPOINT:
        result = real(curl, option, va_arg(args, void (*)()));
        break;
    case CURLOPTTYPE_OFF_T:
        result = real(curl, option, va_arg(args, curl_off_t));
        break;
    default:
        break;
    }
    va_end(args);
    return result;
}

VALMORKA_SHIM CURLcode curl_easy_perform(CURL* curl) {
    VALMORKA_REAL(curl_easy_perform);
    return real(curl);
}

VALMORKA_SHIM void curl_easy_cleanup(CURL* curl) {
    VALMORKA_REAL_OR_NULL(curl_easy_cleanup);
    if (real) real(curl);
}

// Every CURLINFO_* takes a pointer to where the answer goes.
VALMORKA_SHIM CURLcode curl_easy_getinfo(CURL* curl, CURLINFO info, ...) {
    VALMORKA_REAL(curl_easy_getinfo);
    va_list args;
    va_start(args, info);
    // Only the pointer is passed on. Its target must have the type that libcurl writes for `info`,
    // which nothing here checks.
    void* answer = va_arg(args, void*);
    va_end(args);
    return real(curl, info, answer);
}

VALMORKA_SHIM const char* curl_easy_strerror(CURLcode code) {
    VALMORKA_REAL(curl_easy_strerror);
    return real(code);
}

VALMORKA_SHIM curl_slist* curl_slist_append(curl_slist* list, const char* text) {
    VALMORKA_REAL(curl_slist_append);
    return real(list, text);
}

VALMORKA_SHIM void curl_slist_free_all(curl_slist* list) {
    VALMORKA_REAL_OR_NULL(curl_slist_free_all);
    if (real) real(list);
}

VALMORKA_SHIM CURLM* curl_multi_init() {
    VALMORKA_REAL(curl_multi_init);
    return real();
}

VALMORKA_SHIM CURLMcode curl_multi_add_handle(CURLM* multi, CURL* easy) {
    VALMORKA_REAL(curl_multi_add_handle);
    return real(multi, easy);
}

VALMORKA_SHIM CURLMcode curl_multi_remove_handle(CURLM* multi, CURL* easy) {
    VALMORKA_REAL_OR_NULL(curl_multi_remove_handle);
    // Without the library curl_multi_init could not have made a handle, so there is nothing to
    // remove and success is the fitting answer.
    return real ? real(multi, easy) : CURLM_OK;
}

VALMORKA_SHIM CURLMcode curl_multi_perform(CURLM* multi, int* running) {
    VALMORKA_REAL(curl_multi_perform);
    return real(multi, running);
}

VALMORKA_SHIM CURLMcode curl_multi_poll(CURLM* multi, curl_waitfd extra[], unsigned int count, int timeoutMs,
                                        int* ready) {
    VALMORKA_REAL(curl_multi_poll);
    return real(multi, extra, count, timeoutMs, ready);
}

VALMORKA_SHIM CURLMsg* curl_multi_info_read(CURLM* multi, int* left) {
    VALMORKA_REAL(curl_multi_info_read);
    return real(multi, left);
}

VALMORKA_SHIM CURLMcode curl_multi_cleanup(CURLM* multi) {
    VALMORKA_REAL_OR_NULL(curl_multi_cleanup);
    // CURLM_OK for the same reason: no library, no multi handle to release.
    return real ? real(multi) : CURLM_OK;
}

VALMORKA_SHIM CURLU* curl_url() {
    VALMORKA_REAL(curl_url);
    return real();
}

VALMORKA_SHIM void curl_url_cleanup(CURLU* url) {
    VALMORKA_REAL_OR_NULL(curl_url_cleanup);
    if (real) real(url);
}

VALMORKA_SHIM CURLUcode curl_url_set(CURLU* url, CURLUPart what, const char* part, unsigned int flags) {
    VALMORKA_REAL(curl_url_set);
    return real(url, what, part, flags);
}

// On success *part is libcurl's own allocation, which the caller gives back through curl_free.
VALMORKA_SHIM CURLUcode curl_url_get(CURLU* url, CURLUPart what, char** part, unsigned int flags) {
    VALMORKA_REAL(curl_url_get);
    return real(url, what, part, flags);
}

// Memory from libcurl has to be freed by libcurl, whose allocator need not be the program's. If
// the function is missing, nothing is freed.
VALMORKA_SHIM void curl_free(void* p) {
    VALMORKA_REAL_OR_NULL(curl_free);
    if (real) real(p);
}
