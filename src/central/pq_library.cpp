/*
 * Defines libpq functions under their own names, each forwarding its arguments unchanged to the
 * function of that name in the shared library opened at run time. Callers are written as if libpq
 * were linked in. pqLibrary holds the one handle the lookups go through, and a static pointer in
 * each function keeps what its lookup found.
 */
#include "central/pq_library.h"

#include "central/central_db.h"

#include <libpq-fe.h>

namespace valmorka {

SharedLibrary& pqLibrary() {
    static SharedLibrary library("libpq.so.5");
    return library;
}

} // namespace valmorka

using valmorka::pqLibrary;

// Hidden: the program's definitions never stand in for libpq's inside another library.
#define VALMORKA_SHIM extern "C" __attribute__((visibility("hidden")))
// The lookup runs at the first call of each function. If requireFunction throws, the static stays
// uninitialised and the next call looks again.
#define VALMORKA_REAL(fn)                                                                                    \
    static auto* const real =                                                                                \
        valmorka::requireFunction<valmorka::CentralError, decltype(fn)>(pqLibrary(), #fn)
// A null result is kept as well, so real has to be tested before use.
#define VALMORKA_REAL_OR_NULL(fn)                                                                            \
    static auto* const real = valmorka::optionalFunction<decltype(fn)>(pqLibrary(), #fn)

VALMORKA_SHIM PGconn* PQconnectdbParams(const char* const* keywords, const char* const* values, int expand) {
    VALMORKA_REAL(PQconnectdbParams);
    return real(keywords, values, expand);
}

// Clean-up may run while another exception unwinds, where a second throw ends the program, so a
// missing function is passed over.
VALMORKA_SHIM void PQfinish(PGconn* conn) {
    VALMORKA_REAL_OR_NULL(PQfinish);
    if (real) real(conn);
}

VALMORKA_SHIM ConnStatusType PQstatus(const PGconn* conn) {
    VALMORKA_REAL(PQstatus);
    return real(conn);
}

VALMORKA_SHIM char* PQerrorMessage(const PGconn* conn) {
    VALMORKA_REAL(PQerrorMessage);
    return real(conn);
}

VALMORKA_SHIM PQnoticeProcessor PQsetNoticeProcessor(PGconn* conn, PQnoticeProcessor processor, void* arg) {
    VALMORKA_REAL(PQsetNoticeProcessor);
    return real(conn, processor, arg);
}

VALMORKA_SHIM PGresult* PQexec(PGconn* conn, const char* query) {
    VALMORKA_REAL(PQexec);
    return real(conn, query);
}

VALMORKA_SHIM PGresult* PQexecParams(PGconn* conn, const char* command, int count, const Oid* types,
                                     const char* const* values, const int* lengths, const int* formats,
                                     int resultFormat) {
    VALMORKA_REAL(PQexecParams);
    return real(conn, command, count, types, values, lengths, formats, resultFormat);
}

// Tolerates a missing function for the same reason as PQfinish.
VALMORKA_SHIM void PQclear(PGresult* result) {
    VALMORKA_REAL_OR_NULL(PQclear);
    if (real) real(result);
}

VALMORKA_SHIM ExecStatusType PQresultStatus(const PGresult* result) {
    VALMORKA_REAL(PQresultStatus);
    return real(result);
}

VALMORKA_SHIM char* PQresultErrorMessage(const PGresult* result) {
    VALMORKA_REAL(PQresultErrorMessage);
    return real(result);
}

VALMORKA_SHIM char* PQresultErrorField(const PGresult* result, int field) {
    VALMORKA_REAL(PQresultErrorField);
    return real(result, field);
}

VALMORKA_SHIM int PQntuples(const PGresult* result) {
    VALMORKA_REAL(PQntuples);
    return real(result);
}

VALMORKA_SHIM char* PQgetvalue(const PGresult* result, int row, int column) {
    VALMORKA_REAL(PQgetvalue);
    return real(result, row, column);
}

// PQgetvalue gives an empty string for a NULL field, so this call tells the two apart.
VALMORKA_SHIM int PQgetisnull(const PGresult* result, int row, int column) {
    VALMORKA_REAL(PQgetisnull);
    return real(result, row, column);
}
