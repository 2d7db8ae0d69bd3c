#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace valmorka {

// A hook before every system call of the write layer that changes or flushes a data file (creating,
// writing, flushing, renaming, removing, truncating, making a directory), so that tests can stop the
// program at each of them. Costs one counter increment when no plan is set.
//
// Test builds (VALMORKA_FAULT_INJECTION) also read VALMORKA_KILL_AT=N from the environment: the
// process kills itself with SIGKILL just before its N-th such call.
//
// Returns true, with errno set, when a test asked this call to fail; the caller then fails as if the
// system had refused it.
bool dataFileCallFails();

// Test-only: the N-th call from now (1 = the next one) fails with `error` (an errno value) instead of
// being made; with `lasting` that call and every later one fail (a disk that went bad); 0 clears the
// plan. Returns how many calls were counted since the last plan.
int failDataFileCallAt(int n, int error, bool lasting = false);
// Test-only: the process kills itself with SIGKILL just before the N-th call from now; 0 clears it.
void killAtDataFileCall(int n);
int dataFileCallsCounted();

// What a call of the write layer did, once the system has made it: the operations a test replays
// against a model of the disk that may lose what was not flushed.
enum class DataFileCall : char {
    Create = 'c',         // a new empty file
    Write = 'w',          // `bytes` at `offset` (kAtTheEnd: at the end of the file)
    Flush = 'f',          // the file's data (and size) are on disk
    Rename = 'r',         // `path` becomes `to`, replacing what `to` named
    Remove = 'u',         // the name (a file, or an empty directory) is gone
    MakeDirectory = 'm',  // a new empty directory
    FlushDirectory = 'd', // the directory's entries are on disk
    Truncate = 't',       // the file is cut to `offset` bytes
};
inline constexpr uint64_t kAtTheEnd = UINT64_MAX;

struct DataFileEvent {
    DataFileCall call = DataFileCall::Create;
    std::string path;
    std::string to;
    uint64_t offset = 0;
    std::string bytes;
};

#ifdef VALMORKA_FAULT_INJECTION
// Test builds record every call made into the list started by recordDataFileCalls(), and, when the
// environment names a file in VALMORKA_TRACE, append it there (one line each, see
// formatDataFileEvent), so that a test can follow the calls of programs it starts.
void recordDataFileCall(DataFileCall call, std::string_view path, std::string_view bytes = {},
                        uint64_t offset = 0, std::string_view to = {});
#else
inline void recordDataFileCall(DataFileCall, std::string_view, std::string_view = {}, uint64_t = 0,
                               std::string_view = {}) {}
#endif
// Test-only: starts (or restarts) the list of this process's calls; stopRecordingDataFileCalls ends it
// and gives what was recorded.
void recordDataFileCalls();
std::vector<DataFileEvent> stopRecordingDataFileCalls();

// One line of a trace file (no line break in it) and back; nothing for a line that is not one.
std::string formatDataFileEvent(const DataFileEvent& event);
std::vector<DataFileEvent> parseDataFileTrace(std::string_view text);

} // namespace valmorka
