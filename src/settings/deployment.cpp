/*
 * Finds the deployment file and overlays its values on the defaults built into Deployment.
 * Directories are tried in order of precedence and the first file found is used alone, without
 * merging in later ones; if there is none, the defaults stand.
 */
#include "settings/deployment.h"

#include "store/decimal.h"
#include "store/record_file.h"

namespace valmorka {

Deployment Deployment::loadFile(const std::filesystem::path& file) {
    Deployment d;
    const RecordDocument doc = RecordFile(file).load();
    // The field's present value is passed as the fallback, so a missing key leaves the default in
    // place.
    auto text = [&doc](const char* key, std::string& field) { field = doc.readText("Global", key, field); };
    text("SMTPRelay", d.smtpRelay);
    text("NoReplyMail", d.noReplyMail);
    text("SupportMail", d.supportMail);
    text("WebAddress", d.webAddress);
    text("SupportWeb", d.supportWeb);
    text("ContactText", d.contactText);
    text("CreditText", d.creditText);
    text("CertPassword", d.certPassword);
    text("MailPresetPassword", d.mailPresetPassword);
    text("EETHostProd", d.eetHostProduction);
    text("EETHostTest", d.eetHostPlayground);
    text("UpdateURL", d.updateUrl);
    text("QuickChoicesURL", d.quickChoicesUrl);
    text("Updater", d.updater);
    text("ExtraCAFile", d.extraCaFile);
    // An empty path also counts as relative, so without the first test an unset file would turn
    // into the directory itself.
    if (!d.extraCaFile.empty() && std::filesystem::path(d.extraCaFile).is_relative())
        d.extraCaFile = (file.parent_path() / d.extraCaFile).string();
    for (size_t i = 0; i < d.vatRates.size(); ++i) {
        if (auto rate = doc.value("Global", "DPHSazba" + std::to_string(i + 1))) d.vatRates[i] = *rate;
    }
    text("EET2HostProd", d.eet2HostProduction);
    text("EET2HostTest", d.eet2HostPlayground);
    text("EET2TrustedCert", d.eet2TrustedCert);
    text("EET2RootCert", d.eet2RootCert);
    const auto moment = [&doc](const char* key, int64_t& field) {
        const std::string value = doc.readText("Global", key, "");
        // Only whole numbers of at most 11 digits are taken, which keeps stoll within 64 bits;
        // otherwise the field keeps its default.
        if (const auto v = parseDecimalText(value); v && v->exponent == 0 && v->digits.size() < 12)
            field = (v->negative ? -1 : 1) * std::stoll(v->digits);
    };
    moment("EETKonec", d.eetCutoff);
    moment("EET2Od", d.eet2From);
    return d;
}

Deployment Deployment::load(const std::filesystem::path& dataDir, const std::filesystem::path& programDir) {
    // For /opt/till/bin this gives /opt/till/share/valmorka. A trailing slash on programDir would
    // make parent_path drop only the slash.
    const std::filesystem::path shipped = programDir.parent_path() / "share" / "valmorka";
    for (const auto& dir : {dataDir, programDir, std::filesystem::path("/etc/valmorka"), shipped}) {
        std::error_code ec;
        const auto file = dir / "Nasazeni.cfg";
        // With the error code passed, a directory that cannot be examined is skipped instead of
        // throwing.
        if (std::filesystem::is_regular_file(file, ec)) return loadFile(file);
    }
    return Deployment{};
}

} // namespace valmorka
