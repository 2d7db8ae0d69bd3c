#include "update/update_check.h"

#include "ports/curl_support.h"
#include "ports/dialogs.h"
#include "ports/shell.h"
#include "settings/deployment.h"
#include "store/atomic_file.h"
#include "store/data_dir.h"
#include "store/record_file.h"
#include "store/text.h"
#include "store/version.h"

#include <curl/curl.h>

namespace valmorka {

namespace {

constexpr long kConnectTimeoutSeconds = 10;
constexpr long kTotalTimeoutSeconds = 30;
// The description file is a few lines; anything far larger is not one.
constexpr size_t kMaxBytes = 1024 * 1024;

struct Body {
    std::string bytes;
    bool tooLarge = false;
};

size_t collect(char* data, size_t size, size_t count, void* user) {
    auto* body = static_cast<Body*>(user);
    if (body->bytes.size() + size * count > kMaxBytes) {
        body->tooLarge = true;
        return 0;
    }
    body->bytes.append(data, size * count);
    return size * count;
}

std::string hostOf(const std::string& url) {
    CURLU* u = curl_url();
    std::string host = url;
    char* part = nullptr;
    if (curl_url_set(u, CURLUPART_URL, url.c_str(), 0) == CURLUE_OK &&
        curl_url_get(u, CURLUPART_HOST, &part, 0) == CURLUE_OK) {
        host = part;
        curl_free(part);
    }
    curl_url_cleanup(u);
    return host;
}

} // namespace

DownloadError::DownloadError(const std::string& message, bool httpStatus)
    : Error(message), m_httpStatus(httpStatus) {}

const char* DownloadError::typeName() const noexcept {
    return m_httpStatus ? "EIdHTTPProtocolException" : "EIdSocketError";
}

void StahnoutSoubor(const std::string& url, const std::filesystem::path& file,
                    const std::string& extraCaFile) {
    CurlHandle handle(extraCaFile);
    CURL* c = handle.get();
    Body body;
    curl_easy_setopt(c, CURLOPT_URL, url.c_str());
    curl_easy_setopt(c, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(c, CURLOPT_FOLLOWLOCATION, 1L);
    curl_easy_setopt(c, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(c, CURLOPT_MAXREDIRS, 5L);
    curl_easy_setopt(c, CURLOPT_CONNECTTIMEOUT, kConnectTimeoutSeconds);
    curl_easy_setopt(c, CURLOPT_TIMEOUT, kTotalTimeoutSeconds);
    curl_easy_setopt(c, CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(kMaxBytes));
    curl_easy_setopt(c, CURLOPT_USERAGENT, (std::string("Valmorka/") + kVersion).c_str());
    curl_easy_setopt(c, CURLOPT_WRITEFUNCTION, &collect);
    curl_easy_setopt(c, CURLOPT_WRITEDATA, &body);
    const CURLcode code = curl_easy_perform(c);
    const std::string host = hostOf(url);
    if (body.tooLarge || code == CURLE_FILESIZE_EXCEEDED)
        throw DownloadError(describeTransferError(CURLE_FILESIZE_EXCEEDED, host, 0, url), false);
    if (code != CURLE_OK)
        throw DownloadError(describeTransferError(code, host, 0, handle.detail(code)), false);
    long status = 0;
    curl_easy_getinfo(c, CURLINFO_RESPONSE_CODE, &status);
    if (status < 200 || status > 299)
        throw DownloadError(
            "Soubor " + url + " nelze stáhnout: server vrátil HTTP " + std::to_string(status) + ".", true);
    replaceFileAtomically(file, body.bytes);
}

UpdateCheck::UpdateCheck(const Deployment& deployment, const DataDir& dataDir, Dialogs& dialogs, Shell& shell)
    : m_deployment(deployment), m_dataDir(dataDir), m_dialogs(dialogs), m_shell(shell) {}

std::optional<UpdateVersions> UpdateCheck::downloadUpdateVersions() {
    const std::string url(trimBlanks(m_deployment.updateUrl));
    if (url.empty()) return std::nullopt;
    const auto file = m_dataDir.file("UpDate.dat");
    StahnoutSoubor(url, file, m_deployment.extraCaFile);
    UpdateVersions v;
    v.local = kVersion;
    v.remote = RecordFile(file).readText("UPDATE", "Ver", v.local);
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
