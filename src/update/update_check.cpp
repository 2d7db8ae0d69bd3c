#include "update/update_check.h"

#include "app/system.h"
#include "net/http_client.h"
#include "store/atomic_file.h"
#include "store/record_file.h"
#include "store/text.h"

namespace valmorka {

namespace {

// The description file is a few lines; anything far larger is not one.
constexpr size_t kMaxBytes = 1024 * 1024;
constexpr int kMaxRedirects = 5;

} // namespace

DownloadError::DownloadError(const std::string& message, bool httpStatus)
    : Error(message), m_httpStatus(httpStatus) {}

const char* DownloadError::typeName() const noexcept {
    return m_httpStatus ? "EIdHTTPProtocolException" : "EIdSocketError";
}

void StahnoutSoubor(HttpClient& http, const std::string& url, const std::filesystem::path& file) {
    HttpRequest request;
    request.url = url;
    request.timeouts = {10000, 30000, 30000, 30000};
    request.maxResponseBytes = kMaxBytes;
    request.maxRedirects = kMaxRedirects;
    HttpResponse response;
    try {
        response = http.perform(request);
    } catch (const HttpError& e) {
        throw DownloadError(e.what(), false);
    }
    if (response.status < 200 || response.status > 299)
        throw DownloadError("Soubor " + url + " nelze stáhnout: server vrátil HTTP " +
                                std::to_string(response.status) + ".",
                            true);
    replaceFileAtomically(file, response.body);
}

std::optional<UpdateVersions> downloadUpdateVersions(System& system) {
    const std::string url(trimBlanks(system.deployment.updateUrl));
    if (url.empty()) return std::nullopt;
    const auto file = system.dataDir.file("UpDate.dat");
    StahnoutSoubor(*system.http, url, file);
    UpdateVersions v;
    v.local = kVersion;
    v.remote = RecordFile(file).readText("UPDATE", "Ver", v.local);
    return v;
}

void StahniAktualizacniSkriptButClick(System& system, const std::function<void()>& endProgram) {
    const auto v = downloadUpdateVersions(system);
    if (!v || v->remote == v->local) return;
    if (system.ports.dialogs.confirm("Existuje nová verze, přejete si aktualizovat nyní?\nMístní verze: " +
                                     v->local + "\nVzdálená verze: " + v->remote))
        AktualizaceUpDate1Click(system, endProgram);
}

void AktualizaceUpDate1Click(System& system, const std::function<void()>& endProgram) {
    // Only a program of the data directory itself is started.
    if (isPlainFileName(system.deployment.updater))
        system.ports.shell.startProgram(system.dataDir.file(system.deployment.updater));
    endProgram();
}

} // namespace valmorka
