#include "update/update_check.h"

#include "net/http_client.h"
#include "ports/dialogs.h"
#include "ports/shell.h"
#include "settings/deployment.h"
#include "store/atomic_file.h"
#include "store/data_dir.h"
#include "store/errors.h"
#include "store/record_file.h"
#include "store/text.h"
#include "store/version.h"

#include <cerrno>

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

UpdateCheck::UpdateCheck(const Deployment& deployment, const DataDir& dataDir, HttpClient& http,
                         Dialogs& dialogs, Shell& shell)
    : m_deployment(deployment), m_dataDir(dataDir), m_http(http), m_dialogs(dialogs), m_shell(shell) {}

std::optional<UpdateVersions> UpdateCheck::downloadUpdateVersions() {
    const std::string url(trimBlanks(m_deployment.updateUrl));
    if (url.empty()) return std::nullopt;
    const auto file = m_dataDir.file("UpDate.dat");
    // Gone before the download: a download that fails cannot leave an older version file for the
    // updater to read.
    if (!removeFileDurably(file)) throw WriteError(file.string(), errno);
    StahnoutSoubor(m_http, url, file);
    UpdateVersions v;
    v.local = kVersion;
    // Shown as the server wrote it, but never its control codes or a page of text.
    v.remote = peerText(RecordFile(file).readText("UPDATE", "Ver", v.local), 40);
    return v;
}

void UpdateCheck::StahniAktualizacniSkriptButClick(const std::function<void()>& endProgram) {
    const auto v = downloadUpdateVersions();
    if (!v || v->remote == v->local) return;
    if (m_dialogs.confirm("Existuje nová verze, přejete si aktualizovat nyní?\nMístní verze: " + v->local +
                          "\nVzdálená verze: " + v->remote))
        AktualizaceUpDate1Click(endProgram);
}

void UpdateCheck::AktualizaceUpDate1Click(const std::function<void()>& endProgram) {
    // Only a program of the data directory itself is started.
    if (isPlainFileName(m_deployment.updater)) m_shell.startProgram(m_dataDir.file(m_deployment.updater));
    endProgram();
}

} // namespace valmorka
