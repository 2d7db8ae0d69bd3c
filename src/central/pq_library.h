#pragma once

#include "store/shared_library.h"

namespace valmorka {

// libpq, opened at the first connection to the central database. The program defines the libpq
// functions it calls (pq_library.cpp) and forwards them there; when the library is missing, each of
// them throws CentralError, which the upload and the price list report as an unreachable database.
SharedLibrary& pqLibrary();

} // namespace valmorka
