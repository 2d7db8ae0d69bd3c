#include "till/quick_choices.h"

#include "net/http_client.h"
#include "settings/deployment.h"

namespace valmorka {

QuickChoices::QuickChoices(const Deployment& deployment, HttpClient& http)
    : m_deployment(deployment), m_http(http) {}

std::string QuickChoices::pictureUrl() const {
    std::string url = m_deployment.quickChoicesUrl;
    if (!url.empty() && url.back() == '/') url += kPictureName;
    return url;
}

std::optional<std::string> QuickChoices::downloadPicture() const {
    HttpRequest request;
    request.url = pictureUrl();
    if (request.url.empty()) return std::nullopt;
    // The whole download is bounded, not only its stalls: a server that sends a byte now and then
    // must not hold the screen.
    request.timeouts = Timeouts{kConnectMs, kConnectMs, kReceiveMs, kConnectMs + kReceiveMs};
    request.maxResponseBytes = kMaxPictureBytes;
    request.maxRedirects = 3;
    try {
        HttpResponse response = m_http.perform(request);
        if (response.status != 200 || response.body.empty()) return std::nullopt;
        return std::move(response.body);
    } catch (const HttpError&) {
        return std::nullopt; // no picture, no message: the screen stays empty
    }
}

} // namespace valmorka
