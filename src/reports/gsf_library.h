#pragma once

#include "store/shared_library.h"

namespace valmorka {

// libgsf, opened at the first XLS export; the GLib and GObject functions the XLS writer calls come
// from the libraries it depends on. The program defines those functions (gsf_library.cpp) and
// forwards them there; when the library is missing, each of them throws InOutError, which the export
// reports as a file that could not be written.
SharedLibrary& gsfLibrary();

} // namespace valmorka
