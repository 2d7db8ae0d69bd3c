#pragma once

#include <optional>
#include <string>

namespace valmorka {

class HttpClient;
struct Deployment;

// The picture of the quick choices screen, "rychlevolby.jpg" on the maker's web server (the address is
// the deployment's QuickChoicesURL). It is downloaded afresh each time the screen is shown.
class QuickChoices {
public:
    static constexpr const char* kPictureName = "rychlevolby.jpg";
    static constexpr long kConnectMs = 3000; // a shop's line is slow, a dead server must not be waited for
    static constexpr long kReceiveMs = 7000;
    static constexpr size_t kMaxPictureBytes = 8 * 1024 * 1024;

    QuickChoices(const Deployment& deployment, HttpClient& http);

    // QuickChoicesURL, with the picture's name appended when it names a directory ("…/"); empty without.
    std::string pictureUrl() const;
    // The picture's bytes; nothing without an address, when the server cannot be reached within the
    // time-outs or answers other than 200, or when the answer passes the size cap. Runs off the interface
    // thread, so it touches nothing but its arguments.
    std::optional<std::string> downloadPicture() const;

private:
    const Deployment& m_deployment;
    HttpClient& m_http;
};

} // namespace valmorka
