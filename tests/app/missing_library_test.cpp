#include "central/central_db.h"
#include "central/pq_library.h"
#include "mail/mail_sender.h"
#include "net/curl_library.h"
#include "net/http_client.h"
#include "ports/document.h"
#include "reports/gsf_library.h"
#include "reports/table_export.h"
#include "store/data_dir.h"
#include "store/errors.h"
#include "store/outbox.h"
#include "support/test_support.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <functional>

using namespace valmorka;
using namespace valmorka::test;

namespace {

// What the callers of the three libraries opened at first use report when the library is not there,
// twice over (the second call must not find a half-made function); the mismatches on stderr and as
// the exit code.
int useEverythingWithoutTheLibraries(const std::filesystem::path& dir) {
    curlLibrary().openInstead("/nonexistent/libcurl.so.4");
    pqLibrary().openInstead("/nonexistent/libpq.so.5");
    gsfLibrary().openInstead("/nonexistent/libgsf-1.so.114");

    int mismatches = 0;
    const auto expect = [&](const char* what, const std::string& got, const std::string& start) {
        if (got.rfind(start, 0) == 0 && got.find("/nonexistent/") != std::string::npos) return;
        std::fprintf(stderr, "%s: \"%s\", expected it to start with \"%s\"\n", what, got.c_str(),
                     start.c_str());
        ++mismatches;
    };
    const auto thrown = [](const std::function<void()>& call) -> std::string {
        try {
            call();
        } catch (const Error& e) {
            return std::string(e.typeName()) + ": " + e.what();
        }
        return "no error";
    };

    Table table;
    table.header = {"Kód", "Název"};
    table.rows = {{"101", "Rohlík"}};
    const Outbox outbox(DataDir(dir), "Centrala");
    outbox.add(R"({"kind":"sale","till":"kasa-1"})");

    for (int round = 0; round < 2; ++round) {
        MailTransport transport;
        transport.account.server = "127.0.0.1";
        const OutgoingMail mail{"pokladna@example.cz", {"majitel@example.cz"}, "Subject: x\r\n\r\nx\r\n"};
        expect("mail", deliverMail(transport, mail, mailTimeouts()).value_or("sent"),
               "Zprávu nelze odeslat: Knihovnu libcurl.so.4 nelze načíst: ");

        // The EET send, the update check and the quick choices picture all go through it.
        HttpRequest request;
        request.url = "https://127.0.0.1:9/";
        expect("HTTP", thrown([&] { CurlHttpClient(TlsOptions{}, "").perform(request); }),
               "EIdSocketError: Knihovnu libcurl.so.4 nelze načíst: ");

        const CentralPush push = pushCentralOutbox(outbox, "host=127.0.0.1 dbname=obchod", "Obchod");
        expect("central upload", push.error.value_or("no error"), "Knihovnu libpq.so.5 nelze načíst: ");
        if (push.sent != 0 || push.waiting != 1) {
            std::fprintf(stderr, "central upload: %zu sent, %zu waiting\n", push.sent, push.waiting);
            ++mismatches;
        }

        expect("XLS bytes", thrown([&] { tableXls(table); }),
               "EInOutError: Knihovnu libgsf-1.so.114 nelze načíst: ");
        expect("XLS file", thrown([&] { writeExport(dir / "Export.xls", table, ExportFormat::Xls); }),
               "EInOutError: Knihovnu libgsf-1.so.114 nelze načíst: ");
        if (std::filesystem::exists(dir / "Export.xls")) {
            std::fprintf(stderr, "XLS file: written anyway\n");
            ++mismatches;
        }
    }
    return mismatches;
}

} // namespace

TEST(MissingLibrary, EachFirstUseFailsAsItsCallerReportsAFailure) {
    // A process of its own: the libraries of this one may be open already.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    TempDir dir;
    EXPECT_EXIT(std::exit(useEverythingWithoutTheLibraries(dir.path())), ::testing::ExitedWithCode(0), "");
}
