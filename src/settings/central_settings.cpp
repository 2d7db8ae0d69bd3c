/*
 * Derives the till's name, shop label and optional outbox for the central database afresh from the
 * configuration on each call.
 */
#include "settings/central_settings.h"

#include "settings/config.h"
#include "store/text.h"

#include <unistd.h>

namespace valmorka {

std::string centralTillId(const Config& config) {
    if (!trimBlanks(config.CentralniIdPokladny).empty())
        return std::string(trimBlanks(config.CentralniIdPokladny));
    // The zero fill and the withheld last byte keep the name terminated even if gethostname
    // truncates it.
    char host[256] = {};
    if (gethostname(host, sizeof host - 1) != 0 || host[0] == '\0') return "pokladna";
    return host;
}

std::string centralShop(const Config& config) {
    return "provozovna " + std::to_string(config.EETIDProvozovny);
}

std::optional<CentralOutbox> centralOutbox(const Config& config, const DataDir& dataDir) {
    if (trimBlanks(config.CentralniDB).empty()) return std::nullopt;
    return CentralOutbox(dataDir, centralTillId(config));
}

} // namespace valmorka
