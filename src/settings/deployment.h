#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>

namespace valmorka {

// What the maker supplies with an installation: addresses, contact texts, default passwords, service
// host names. Read from Nasazeni.cfg, section "Global"; safe placeholders stand in for missing keys.
struct Deployment {
    std::string smtpRelay = "smtp.example.invalid";                 // SMTPRelay
    std::string noReplyMail = "noreply@example.invalid";            // NoReplyMail
    std::string supportMail = "podpora@example.invalid";            // SupportMail
    std::string webAddress = "www.example.invalid";                 // WebAddress (header line 4, credit line)
    std::string supportWeb = "https://www.example.invalid/podpora"; // SupportWeb
    std::string contactText = "www.example.invalid | podpora@example.invalid"; // ContactText
    std::string creditText = "Valmorka © ";                                    // CreditText
    std::string certPassword;                                                  // CertPassword
    std::string mailPresetPassword;                                            // MailPresetPassword
    std::string eetHostProduction = "prod.eet.cz";                             // EETHostProd
    std::string eetHostPlayground = "pg.eet.cz";                               // EETHostTest
    std::string updateUrl;                                                     // UpdateURL
    std::string quickChoicesUrl;                                               // QuickChoicesURL
    std::string updater = "UpDate.exe";                                        // Updater
    // A CA certificate file (PEM) trusted besides the system store, for a relay or update server with a
    // private CA; relative paths are taken from the directory that holds Nasazeni.cfg.
    std::string extraCaFile; // ExtraCAFile
    // EET is in use only before this local time stamp; 0 means no cut-off.
    int64_t eetCutoff = 1672527600; // EETKonec
    // EET 2.0 (interface 4.1) from this moment, seconds since 1970 UTC (1798758000: 2027-01-01 00:00 in
    // Prague), once version 3 has ended; 0 means never.
    int64_t eet2From = 1798758000;                         // EET2Od
    std::string eet2HostProduction = "trzbyeet.gov.cz";    // EET2HostProd
    std::string eet2HostPlayground = "pg.trzbyeet.gov.cz"; // EET2HostTest
    // The certificates a confirmation's signer must chain to (the issuing CA and its root), PEM or
    // DER; relative paths are taken from the data directory.
    std::string eet2TrustedCert = "Cert/trusted_CA_eet2.pem";   // EET2TrustedCert
    std::string eet2RootCert = "Cert/trusted_CA_eet2_ROOT.pem"; // EET2RootCert
    // The VAT rates a new installation starts with (DPHSazba1 … DPHSazba5); a slot the file does not
    // name keeps the program's own default.
    std::array<std::optional<std::string>, 5> vatRates{};

    // The first Nasazeni.cfg found supplies the values: in the data directory, beside the program, in
    // /etc/valmorka (an installation's own), then the template shipped in …/share/valmorka.
    static Deployment load(const std::filesystem::path& dataDir, const std::filesystem::path& programDir);
    static Deployment loadFile(const std::filesystem::path& file);
};

} // namespace valmorka
