#pragma once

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

} // namespace valmorka
