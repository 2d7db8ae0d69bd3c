#include "receipt/eet_client.h"

namespace valmorka {

namespace {
constexpr const char* kUnavailable = "Klient EET není v této verzi k dispozici.";
}

bool UnavailableEetClient::initTaxpayer() {
    m_result = EetResult{};
    m_result.ErrorCode = -1;
    m_result.ChybaPopis = kUnavailable;
    return false;
}

bool UnavailableEetClient::send(bool, bool) {
    m_result = EetResult{};
    m_result.ErrorCode = -1;
    m_result.ChybaPopis = kUnavailable;
    return false;
}

} // namespace valmorka
