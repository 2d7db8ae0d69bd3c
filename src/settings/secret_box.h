#pragma once

#include "store/base64.h"

#include <filesystem>
#include <optional>
#include <string>

namespace valmorka {

// Per-user protection of the two stored passwords.
class SecretBox {
public:
    virtual ~SecretBox() = default;
    virtual std::string protect(const std::string& plain) = 0;
    // Nothing when `stored` is not data this box protected (then it is taken as the plain password).
    virtual std::optional<std::string> unprotect(const std::string& stored) = 0;
    // `stored` has this box's protected form, whether or not it can be opened: such a value is never
    // taken as a plain password.
    virtual bool isProtected(const std::string&) const { return false; }
};

// AES-256-GCM with a random per-user key in a file of mode 0600, stored as Base64 of
// "VMK1" | nonce | ciphertext | tag. The key file is made on first use.
class AesSecretBox : public SecretBox {
public:
    explicit AesSecretBox(std::filesystem::path keyFile);
    // $XDG_CONFIG_HOME/Valmorka/secret.key, else ~/.config/Valmorka/secret.key; both only when absolute,
    // never the working or the data directory: empty without a usable home (nothing can be protected).
    static std::filesystem::path defaultKeyFile();

    // InOutError (Czech) when there is no place for the key or it cannot be written.
    std::string protect(const std::string& plain) override;
    std::optional<std::string> unprotect(const std::string& stored) override;
    bool isProtected(const std::string& stored) const override;

private:
    std::optional<std::string> key(bool create);
    std::filesystem::path m_keyFile;
};

} // namespace valmorka
