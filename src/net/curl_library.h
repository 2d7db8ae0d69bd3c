#pragma once

#include "store/shared_library.h"

namespace valmorka {

// libcurl, opened at the first transfer. The program defines the libcurl functions it calls
// (curl_library.cpp) and forwards them there; when the library is missing, each of them throws
// HttpError, which the mail, the EET send and the update check report as a failed transfer.
SharedLibrary& curlLibrary();

} // namespace valmorka
