/*
 * Defines functions of libgsf, GLib and GObject under their own C names and passes the calls on to
 * a library opened at run time, so the program needs no link-time dependency on it. Each wrapper
 * looks up its target on its first call and keeps the pointer in a local static. All lookups go
 * through the one SharedLibrary returned by gsfLibrary.
 */
#include "reports/gsf_library.h"

#include "store/errors.h"

#include <gsf/gsf-outfile-msole.h>
#include <gsf/gsf-outfile.h>
#include <gsf/gsf-output-memory.h>
#include <gsf/gsf-utils.h>

#include <cstdarg>

namespace valmorka {

// The library object is created by the first call, and only once even if several threads arrive
// together.
SharedLibrary& gsfLibrary() {
    static SharedLibrary library("libgsf-1.so.114");
    return library;
}

} // namespace valmorka

using valmorka::gsfLibrary;

// Hidden: the program's definitions never stand in for GLib's inside another library (the screens'
// Qt loads GLib too). The names are parenthesised where GLib defines a macro of the same name.
#define VALMORKA_SHIM extern "C" __attribute__((visibility("hidden")))
// The function's own declaration supplies the pointer type, so a wrapper that passes unsuitable
// arguments does not compile. If the lookup throws, the static remains uninitialised and the next
// call tries again.
#define VALMORKA_REAL(fn)                                                                                    \
    static auto* const real = valmorka::requireFunction<valmorka::InOutError, decltype(fn)>(gsfLibrary(), #fn)
// Gives a null pointer instead of an exception when the function cannot be found, so the wrapper
// has to test it before the call.
#define VALMORKA_REAL_OR_NULL(fn)                                                                            \
    static auto* const real = valmorka::optionalFunction<decltype(fn)>(gsfLibrary(), #fn)

VALMORKA_SHIM void gsf_init() {
    VALMORKA_REAL(gsf_init);
    real();
}

// Cast macros such as GSF_OUTPUT expand to a call of this and of g_type_check_instance_cast, so
// both are needed although no code may name them directly.
VALMORKA_SHIM GType gsf_output_get_type() {
    VALMORKA_REAL(gsf_output_get_type);
    return real();
}

VALMORKA_SHIM GType gsf_output_memory_get_type() {
    VALMORKA_REAL(gsf_output_memory_get_type);
    return real();
}

VALMORKA_SHIM GsfOutput* gsf_output_memory_new() {
    VALMORKA_REAL(gsf_output_memory_new);
    return real();
}

VALMORKA_SHIM const guint8* gsf_output_memory_get_bytes(GsfOutputMemory* memory) {
    VALMORKA_REAL(gsf_output_memory_get_bytes);
    return real(memory);
}

VALMORKA_SHIM GsfOutfile* gsf_outfile_msole_new(GsfOutput* sink) {
    VALMORKA_REAL(gsf_outfile_msole_new);
    return real(sink);
}

VALMORKA_SHIM GsfOutput* gsf_outfile_new_child(GsfOutfile* outfile, const char* name, gboolean isDir) {
    VALMORKA_REAL(gsf_outfile_new_child);
    return real(outfile, name, isDir);
}

VALMORKA_SHIM gboolean gsf_output_write(GsfOutput* output, size_t size, const guint8* data) {
    VALMORKA_REAL(gsf_output_write);
    return real(output, size, data);
}

VALMORKA_SHIM gsf_off_t gsf_output_size(GsfOutput* output) {
    VALMORKA_REAL(gsf_output_size);
    return real(output);
}

VALMORKA_SHIM gboolean gsf_output_close(GsfOutput* output) {
    VALMORKA_REAL(gsf_output_close);
    return real(output);
}

// g_object_new(type, nullptr) is all the writer asks for; any list of properties goes on as a va_list.
VALMORKA_SHIM gpointer g_object_new(GType type, const gchar* firstProperty, ...) {
    // C has no way to pass `...` on to another function, hence the lookup under the _valist name.
    // The lookup can throw, so it stands before va_start and leaves no va_list open.
    VALMORKA_REAL(g_object_new_valist);
    va_list args;
    va_start(args, firstProperty);
    GObject* object = real(type, firstProperty, args);
    va_end(args);
    return object;
}

// Does nothing when the function is unavailable. A release can run during the cleanup after
// another error, where a second exception could end the program.
VALMORKA_SHIM void g_object_unref(gpointer object) {
    VALMORKA_REAL_OR_NULL(g_object_unref);
    if (real) real(object);
}

VALMORKA_SHIM GTypeInstance* g_type_check_instance_cast(GTypeInstance* instance, GType type) {
    VALMORKA_REAL(g_type_check_instance_cast);
    return real(instance, type);
}

// What G_DEFINE_TYPE expands to, for the writer's own output class.
VALMORKA_SHIM gboolean(g_once_init_enter)(volatile void* location) {
    // The name is not followed by an opening parenthesis here, so GLib's macro of that name does
    // not expand and decltype sees the function.
    VALMORKA_REAL(g_once_init_enter);
    return real(location);
}

VALMORKA_SHIM void(g_once_init_leave)(volatile void* location, gsize result) {
    VALMORKA_REAL(g_once_init_leave);
    real(location, result);
}

VALMORKA_SHIM const gchar* g_intern_static_string(const gchar* text) {
    VALMORKA_REAL(g_intern_static_string);
    return real(text);
}

VALMORKA_SHIM GType g_type_register_static_simple(GType parent, const gchar* name, guint classSize,
                                                  GClassInitFunc classInit, guint instanceSize,
                                                  GInstanceInitFunc instanceInit, GTypeFlags flags) {
    VALMORKA_REAL(g_type_register_static_simple);
    return real(parent, name, classSize, classInit, instanceSize, instanceInit, flags);
}

VALMORKA_SHIM gpointer g_type_class_peek_parent(gpointer typeClass) {
    VALMORKA_REAL(g_type_class_peek_parent);
    return real(typeClass);
}

// The code from G_DEFINE_TYPE refers to this function even for a class without private data.
VALMORKA_SHIM void g_type_class_adjust_private_offset(gpointer typeClass, gint* offset) {
    VALMORKA_REAL(g_type_class_adjust_private_offset);
    real(typeClass, offset);
}
