// The stored passwords: a protected value that cannot be opened is never used as a password, and the
// key is kept only in the user's own configuration directory.
#include "mail/mail_sender.h"
#include "settings/secret_box.h"
#include "settings/settings.h"
#include "store/errors.h"
#include "support/peer_process.h"
#include "support/test_support.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

using namespace valmorka;
using namespace valmorka::test;
namespace fs = std::filesystem;

namespace {

// Sets an environment variable for the length of a scope, or removes it when value is null, and
// restores the earlier state at the end. An empty `old` means the variable did not exist, which
// differs from one set to empty text, so the destructor removes it again.
struct Variable {
    std::string name;
    std::optional<std::string> old;
    Variable(const char* n, const char* value) : name(n) {
        if (const char* o = std::getenv(n)) old = o;
        if (value)
            setenv(n, value, 1);
        else
            unsetenv(n);
    }
    ~Variable() {
        if (old)
            setenv(name.c_str(), old->c_str(), 1);
        else
            unsetenv(name.c_str());
    }
};

} // namespace

TEST(SecretBox, TheKeyLivesOnlyInTheUsersOwnConfigurationDirectory) {
    const struct {
        const char* xdg;
        const char* home;
        const char* file; // empty: none
    } cases[] = {
        {"/konfig", "/home/p", "/konfig/Valmorka/secret.key"},
        {nullptr, "/home/p", "/home/p/.config/Valmorka/secret.key"},
        {".", "/home/p", "/home/p/.config/Valmorka/secret.key"}, // a relative one counts for nothing
        {nullptr, nullptr, ""},
        {"konfig", "data", ""},
    };
    for (const auto& c : cases) {
        Variable xdg("XDG_CONFIG_HOME", c.xdg);
        Variable home("HOME", c.home);
        EXPECT_EQ(AesSecretBox::defaultKeyFile(), fs::path(c.file)) << (c.xdg ? c.xdg : "-");
    }
    // An empty path means there is no place for a key, and protect() must then throw rather than
    // return something that could be stored.
    AesSecretBox nowhere{fs::path()};
    try {
        nowhere.protect("tajne");
        ADD_FAILURE() << "protected without a key";
    } catch (const InOutError& e) {
        EXPECT_STREQ(e.what(),
                     "Heslo nelze uložit: není nastaven domovský adresář, kde se uchovává klíč k heslům.");
    }
}

// The peer listens on this machine for all the rounds, so a mail sent in one of them would show in
// the final received() check.
TEST(SecretBox, APasswordWhoseKeyIsGoneIsNeverSent) {
    TempDir dir;
    SmtpPeer smtp;
    ASSERT_NE(smtp.port(), 0);
    const fs::path keyFile = dir / "config/Valmorka/secret.key";
    // Removing whatever is there comes first, so "deleted" needs no branch of its own. The FIFO
    // matters because opening one for reading normally blocks until a writer comes, which would
    // hang a plain read of the key.
    const auto breakKey = [&](const char* how) {
        std::error_code ec;
        fs::remove_all(keyFile, ec);
        if (std::string(how) == "cut short") writeBytes(keyFile, "short");
        if (std::string(how) == "a FIFO") {
            ASSERT_EQ(::mkfifo(keyFile.c_str(), 0600), 0);
        }
        if (std::string(how) == "a directory") fs::create_directories(keyFile);
    };
    for (const char* how : {"deleted", "cut short", "a FIFO", "a directory"}) {
        SCOPED_TRACE(how);
        AesSecretBox box(keyFile);
        const DataDir data(dir / "data");
        fs::create_directories(data.root());
        Settings settings(data, Deployment{}, box);
        settings.load({}, -1);
        settings.values.SMTPServer = "127.0.0.1";
        settings.values.SMTPPort = std::to_string(smtp.port());
        settings.values.SMTPUserName = "pokladna";
        settings.values.SMTPPassWord = "tajne heslo";
        settings.save();
        // Broken after the save, so the file holds a protected password that can no longer be
        // opened.
        breakKey(how);

        settings.load({}, -1);
        EXPECT_TRUE(settings.secretUnreadable("SMTPPassWord"));
        EXPECT_EQ(settings.values.SMTPPassWord, "");
        MailJob job;
        // The copied account carries the unreadable state along, and deliverMail() answers with
        // its message instead of trying an empty password.
        job.transport.account = settings.mail;
        job.senderAddress = "pokladna@example.cz";
        job.recipients = {"majitel@example.cz"};
        EXPECT_EQ(deliverMail(job), std::optional<std::string>(Settings::kUnreadableSecret));

        // Typed again, it is kept under a new key.
        settings.values.SMTPPassWord = "nove heslo";
        settings.save();
        settings.load({}, -1);
        EXPECT_FALSE(settings.secretUnreadable("SMTPPassWord"));
        EXPECT_EQ(settings.values.SMTPPassWord, "nove heslo");
    }
    EXPECT_FALSE(smtp.received());
}
