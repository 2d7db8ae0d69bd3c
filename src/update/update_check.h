#pragma once

#include "store/errors.h"

#include <filesystem>
#include <functional>
#include <optional>
#include <string>

namespace valmorka {

class BackgroundWork;
class DataDir;
class Dialogs;
class HttpClient;
class Shell;
struct Deployment;

// A download that failed: no connection, a status other than success, an answer too large.
class DownloadError : public Error {
public:
    DownloadError(const std::string& message, bool httpStatus);
    const char* typeName() const noexcept override;

private:
    bool m_httpStatus;
};

// GET `url` into memory; on a success status the whole body replaces `file` (atomically), otherwise
// DownloadError and the file stays as it was.
void StahnoutSoubor(HttpClient& http, const std::string& url, const std::filesystem::path& file);

struct UpdateVersions {
    std::string local;  // the version label
    std::string remote; // "Ver" of section "UPDATE" of UpDate.dat; the local version when it is missing
};

// The check for a newer version against the deployment's update address.
class UpdateCheck {
public:
    UpdateCheck(const Deployment& deployment, const DataDir& dataDir, HttpClient& http, Dialogs& dialogs,
                Shell& shell);

    // Downloads UpDate.dat from the deployment's update address into the data directory and reads both
    // versions. DownloadError when the download fails; nothing is done without an update address.
    std::optional<UpdateVersions> downloadUpdateVersions();

    // The check, at start-up and from the till's menu: any difference of the version texts offers the
    // update; Yes starts the updater and ends the program through `endProgram`. A failed download is
    // raised (the caller's step ends there and the error is logged).
    void StahniAktualizacniSkriptButClick(const std::function<void()>& endProgram);

    // The same check with the download in the background: the till goes on meanwhile and the offer
    // comes when the answer does, at most connecting plus receiving later. A failed download goes to
    // `failed`. While one check is under way, another is not started.
    void checkInBackground(BackgroundWork& work, std::function<void()> endProgram,
                           std::function<void(const std::exception&)> failed);
    bool checking() const { return m_checking; }

    // Starts the deployment's updater from the data directory (a failure to start is not reported) and
    // ends the program as "Konec" does.
    void AktualizaceUpDate1Click(const std::function<void()>& endProgram);

private:
    void offer(const UpdateVersions& v, const std::function<void()>& endProgram);
    const Deployment& m_deployment;
    const DataDir& m_dataDir;
    HttpClient& m_http;
    Dialogs& m_dialogs;
    Shell& m_shell;
    bool m_checking = false; // interface thread only
};

} // namespace valmorka
