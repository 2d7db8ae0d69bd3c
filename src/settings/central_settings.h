#pragma once

#include "store/central_outbox.h"

#include <optional>
#include <string>

namespace valmorka {

struct Config;
class DataDir;

// The till's id in the central database: CentralniIdPokladny, else the machine's host name.
std::string centralTillId(const Config& config);

// The till's shop in the central database: its EET premises number ("provozovna 11").
std::string centralShop(const Config& config);

// The outbox for the central database while one is set (CentralniDB); without it nothing is recorded
// and the till works as it always did.
std::optional<CentralOutbox> centralOutbox(const Config& config, const DataDir& dataDir);

} // namespace valmorka
