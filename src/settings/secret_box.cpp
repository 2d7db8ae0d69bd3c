/*
 * Seals short secrets with AES-256-GCM and turns them into Base64 text, using a 32-byte key that
 * lives in a file of its own. Both directions fetch the key through key(): protect may create the
 * file, unprotect only reads it. The text starts with a marker once decoded, so isProtected can
 * recognise a sealed value without the key. The key is not held in the object, so each use reads
 * the file again.
 */
#include "settings/secret_box.h"

#include "store/atomic_file.h"
#include "store/errors.h"

#include <openssl/evp.h>
#include <openssl/rand.h>

#include <cstdlib>
#include <fcntl.h>
#include <memory>
#include <sys/stat.h>
#include <unistd.h>

namespace valmorka {

namespace {

// The marker stands in front of the nonce, and readers test it before they ask for the key. With
// these sizes the shortest valid blob is 4 + 12 + 16 = 32 bytes, which holds an empty password.
constexpr std::string_view kMagic = "VMK1";
constexpr size_t kKeySize = 32;
constexpr size_t kNonceSize = 12;
constexpr size_t kTagSize = 16;

using CipherCtx = std::unique_ptr<EVP_CIPHER_CTX, decltype(&EVP_CIPHER_CTX_free)>;

} // namespace

AesSecretBox::AesSecretBox(std::filesystem::path keyFile) : m_keyFile(std::move(keyFile)) {}

std::filesystem::path AesSecretBox::defaultKeyFile() {
    // A relative XDG_CONFIG_HOME is skipped rather than resolved against the working directory,
    // and HOME is tried next.
    if (const char* xdg = std::getenv("XDG_CONFIG_HOME"); xdg && std::filesystem::path(xdg).is_absolute())
        return std::filesystem::path(xdg) / "Valmorka" / "secret.key";
    if (const char* home = std::getenv("HOME"); home && std::filesystem::path(home).is_absolute())
        return std::filesystem::path(home) / ".config" / "Valmorka" / "secret.key";
    return {};
}

// Returns the 32 key bytes or nothing. They come from the file as it stands, from a replacement
// for a file that holds no usable key, or from a new file; with create false only the first way is
// tried.
std::optional<std::string> AesSecretBox::key(bool create) {
    if (m_keyFile.empty()) return std::nullopt;
    // The length must be exact, because OpenSSL reads 32 bytes from this buffer without being told
    // its size.
    if (auto existing = readLimitedFile(m_keyFile, kKeySize); existing && existing->size() == kKeySize)
        return existing;
    if (!create) return std::nullopt;
    std::error_code gone;
    // symlink_status does not follow links, so a dangling link counts as present and is replaced
    // here; the O_EXCL open below would fail on it.
    if (std::filesystem::symlink_status(m_keyFile, gone).type() != std::filesystem::file_type::not_found) {
        // A key that cannot be read (cut short, a FIFO, a directory) opens nothing it protected; a new one
        // takes its place, so that a password typed again can be kept.
        std::string fresh(kKeySize, '\0');
        if (RAND_bytes(reinterpret_cast<unsigned char*>(fresh.data()), kKeySize) != 1) return std::nullopt;
        try {
            // A regular file cannot be renamed over a directory, so a directory at the key's path
            // is removed with its content first.
            std::error_code ec;
            if (std::filesystem::is_directory(std::filesystem::symlink_status(m_keyFile, ec)))
                std::filesystem::remove_all(m_keyFile, ec);
            replaceFileAtomically(m_keyFile, fresh);
            ::chmod(m_keyFile.c_str(), 0600);
        } catch (const std::exception&) {
            return std::nullopt;
        }
        return fresh;
    }
    std::string fresh(kKeySize, '\0');
    if (RAND_bytes(reinterpret_cast<unsigned char*>(fresh.data()), kKeySize) != 1) return std::nullopt;
    makeDirectories(m_keyFile.parent_path());
    ::chmod(m_keyFile.parent_path().c_str(), 0700);
    // O_EXCL: never replace a key another run made meanwhile, or its secrets would be lost.
    const int fd = ::open(m_keyFile.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    // Another run may have made the file since the test above. Its key is used when complete; a
    // file still being written is too short and gives nothing.
    if (fd < 0) {
        auto other = readLimitedFile(m_keyFile, kKeySize);
        return other && other->size() == kKeySize ? other : std::nullopt;
    }
    // A short write counts as a failure. The stub it leaves has the wrong length, so the next call
    // with create set replaces it.
    const bool ok =
        ::write(fd, fresh.data(), fresh.size()) == static_cast<ssize_t>(fresh.size()) && ::fsync(fd) == 0;
    ::close(fd);
    // The key's name must reach the disk before any password sealed with it does.
    if (!ok || !syncDirectory(m_keyFile.parent_path())) return std::nullopt;
    return fresh;
}

// The blob is 32 bytes longer than the text: a password of 10 bytes gives 4 + 12 + 10 + 16 = 42
// bytes before Base64.
std::string AesSecretBox::protect(const std::string& plain) {
    if (m_keyFile.empty())
        throw InOutError(
            "Heslo nelze uložit: není nastaven domovský adresář, kde se uchovává klíč k heslům.");
    const auto k = key(true);
    if (!k) throw InOutError("Heslo nelze uložit: klíč k heslům " + m_keyFile.string() + " nelze zapsat.");
    unsigned char nonce[kNonceSize];
    RAND_bytes(nonce, kNonceSize);
    CipherCtx ctx(EVP_CIPHER_CTX_new(), &EVP_CIPHER_CTX_free);
    // GCM output is as long as its input, so the 16 spare bytes stay unused and the resize below
    // cuts them off.
    std::string cipher(plain.size() + 16, '\0');
    int len = 0;
    int total = 0;
    unsigned char tag[kTagSize];
    // The cipher is chosen first without key or nonce, because the nonce length must be settled
    // before the second init passes the nonce in.
    if (!ctx || EVP_EncryptInit_ex(ctx.get(), EVP_aes_256_gcm(), nullptr, nullptr, nullptr) != 1 ||
        EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_SET_IVLEN, kNonceSize, nullptr) != 1 ||
        EVP_EncryptInit_ex(ctx.get(), nullptr, nullptr, reinterpret_cast<const unsigned char*>(k->data()),
                           nonce) != 1 ||
        EVP_EncryptUpdate(ctx.get(), reinterpret_cast<unsigned char*>(cipher.data()), &len,
                          reinterpret_cast<const unsigned char*>(plain.data()),
                          static_cast<int>(plain.size())) != 1)
        throw RangeError("Encryption failed");
    total = len;
    // Final adds no bytes in GCM but completes the tag, so the tag can be read only after it.
    if (EVP_EncryptFinal_ex(ctx.get(), reinterpret_cast<unsigned char*>(cipher.data()) + total, &len) != 1 ||
        EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_GET_TAG, kTagSize, tag) != 1)
        throw RangeError("Encryption failed");
    total += len;
    cipher.resize(static_cast<size_t>(total));
    std::string blob(kMagic);
    blob.append(reinterpret_cast<const char*>(nonce), kNonceSize);
    blob += cipher;
    blob.append(reinterpret_cast<const char*>(tag), kTagSize);
    return base64Encode(blob);
}

// Makes the same tests of form as unprotect does before it asks for the key. The two must stay in
// step: Settings::load tells a sealed value that will not open from a plain password by comparing
// their answers.
bool AesSecretBox::isProtected(const std::string& stored) const {
    const auto blob = base64Decode(stored);
    return blob && blob->size() >= kMagic.size() + kNonceSize + kTagSize && blob->starts_with(kMagic);
}

std::optional<std::string> AesSecretBox::unprotect(const std::string& stored) {
    const auto blob = base64Decode(stored);
    if (!blob || blob->size() < kMagic.size() + kNonceSize + kTagSize || !blob->starts_with(kMagic))
        return std::nullopt;
    const auto k = key(false);
    if (!k) return std::nullopt;
    const auto* nonce = reinterpret_cast<const unsigned char*>(blob->data() + kMagic.size());
    // A blob of 42 bytes leaves 42 - 4 - 12 - 16 = 10 for the ciphertext. The size test above
    // keeps this subtraction from wrapping around.
    const size_t cipherSize = blob->size() - kMagic.size() - kNonceSize - kTagSize;
    const auto* cipher = nonce + kNonceSize;
    // A copy, because EVP_CIPHER_CTX_ctrl takes the tag through a non-const pointer.
    std::string tag = blob->substr(blob->size() - kTagSize);
    CipherCtx ctx(EVP_CIPHER_CTX_new(), &EVP_CIPHER_CTX_free);
    std::string plain(cipherSize + 16, '\0');
    int len = 0;
    if (!ctx || EVP_DecryptInit_ex(ctx.get(), EVP_aes_256_gcm(), nullptr, nullptr, nullptr) != 1 ||
        EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_SET_IVLEN, kNonceSize, nullptr) != 1 ||
        EVP_DecryptInit_ex(ctx.get(), nullptr, nullptr, reinterpret_cast<const unsigned char*>(k->data()),
                           nonce) != 1 ||
        EVP_DecryptUpdate(ctx.get(), reinterpret_cast<unsigned char*>(plain.data()), &len, cipher,
                          static_cast<int>(cipherSize)) != 1)
        return std::nullopt;
    int total = len;
    // The tag is compared in Final. Until that succeeds the bytes in plain are unverified, so a
    // wrong key or altered text returns nothing instead of them.
    if (EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_SET_TAG, kTagSize, tag.data()) != 1 ||
        EVP_DecryptFinal_ex(ctx.get(), reinterpret_cast<unsigned char*>(plain.data()) + total, &len) != 1)
        return std::nullopt;
    total += len;
    plain.resize(static_cast<size_t>(total));
    return plain;
}

} // namespace valmorka
