/*
 * Runs the curl-based HTTP client against peer servers on loopback and checks both what it returns
 * and how it fails. A test that needs a peer starts it first, asserts that it got a port and only
 * then builds urls from it. Requests start as plain ones from get() and are adjusted field by
 * field. Expected HttpErrors go through failureOf(), which turns the exception into a value with
 * the time taken, so kind, Czech wording and duration can be checked side by side.
 */
#include "net/http_client.h"
#include "support/peer_process.h"
#include "support/test_support.h"

#include <gtest/gtest.h>

#include <chrono>
#include <optional>

using namespace valmorka;
using namespace valmorka::test;

namespace {

bool contains(const std::string& text, const std::string& part) {
    return text.find(part) != std::string::npos;
}

// Everything but the url keeps the defaults of HttpRequest, and tests lean on them: the redirect
// test expects that an untouched request gets the 302 itself.
HttpRequest get(const std::string& url) {
    HttpRequest r;
    r.url = url;
    return r;
}

// The error a request ends with, and how long it took to get there.
struct Failure {
    std::optional<HttpError> error;
    std::chrono::milliseconds took{0};
};

// Only HttpError is caught; another exception leaves and fails the test. An answer is reported at
// once, but the function still returns, with error empty, so callers check it before they
// dereference it.
Failure failureOf(HttpClient& client, const HttpRequest& request) {
    Failure f;
    const auto start = std::chrono::steady_clock::now();
    try {
        const HttpResponse r = client.perform(request);
        ADD_FAILURE() << request.url << ": answered " << r.status;
    } catch (const HttpError& e) {
        f.error = e;
    }
    f.took = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start);
    return f;
}

const std::vector<std::string> kTls{"--tls", peerCert("server.pem"), peerCert("server.key")};

} // namespace

TEST(HttpClient, SendsMethodHeadersAndBodyAndReturnsAnyStatus) {
    HttpPeer peer;
    ASSERT_NE(peer.port(), 0);
    CurlHttpClient client(TlsOptions{}, "Valmorka/test");

    HttpRequest post = get(peer.url("_/echo"));
    post.method = HttpRequest::Method::Post;
    post.headers = {{"SOAPAction", "\"http://fs.mfcr.cz/eet/OdeslaniTrzby\""},
                    {"Content-Type", "text/xml; charset=\"utf-8\""}};
    // The length is given because a plain literal would end at the embedded zero byte. It counts
    // UTF-8 bytes: 3 + 13 + 4 for the element, 1 for the zero, 6 for "binary" and, as the 28th,
    // the literal's own terminator.
    post.body = std::string("<a>žluťoučký</a>\0binary", 28);
    const HttpResponse echoed = client.perform(post);
    EXPECT_EQ(echoed.status, 200);
    EXPECT_EQ(echoed.contentType, "text/plain; charset=utf-8");
    EXPECT_EQ(echoed.header("Content-Type"), "text/plain; charset=utf-8");
    EXPECT_EQ(echoed.header("content-length"), std::to_string(echoed.body.size()));
    // An absent header reads as an empty string, not as an error; the redirect test uses this to
    // show that location is gone.
    EXPECT_EQ(echoed.header("X-Missing"), "");
    EXPECT_TRUE(echoed.body.starts_with("POST /_/echo\n")) << echoed.body;
    EXPECT_TRUE(contains(echoed.body, "SOAPAction: \"http://fs.mfcr.cz/eet/OdeslaniTrzby\"\n"));
    EXPECT_TRUE(contains(echoed.body, "Content-Type: text/xml; charset=\"utf-8\"\n"));
    EXPECT_TRUE(contains(echoed.body, "User-Agent: Valmorka/test\n"));
    EXPECT_FALSE(contains(echoed.body, "Expect:"));
    // The peer puts a blank line before the body, so this compares the body up to its last byte,
    // zero bytes included.
    EXPECT_TRUE(echoed.body.ends_with("\n\n" + post.body));

    const HttpResponse status = client.perform(get(peer.url("_/status/500")));
    EXPECT_EQ(status.status, 500);
    EXPECT_EQ(status.body, "status body");
    EXPECT_EQ(client.perform(get(peer.url("missing.dat"))).status, 404);

    HttpRequest injected = get(peer.url("_/echo"));
    // A line break inside the value would become a second header, X-B. The refusal is
    // std::invalid_argument, not HttpError, so failureOf() would not catch it.
    injected.headers = {{"X-A", "1\r\nX-B: 2"}};
    EXPECT_THROW(client.perform(injected), std::invalid_argument);
}

TEST(HttpClient, RedirectsAreFollowedOnlyWithinTheLimitAndOnlyToHttp) {
    HttpPeer peer;
    ASSERT_NE(peer.port(), 0);
    CurlHttpClient client(TlsOptions{}, "");

    // The path leads from 3 through 2 and 1 to 0: three hops, which just meets the limit. Starting
    // at 4, below, needs one more.
    HttpRequest within = get(peer.url("_/redirect/3"));
    within.maxRedirects = 3;
    const HttpResponse end = client.perform(within);
    EXPECT_EQ(end.status, 200);
    EXPECT_EQ(end.body, "end");
    EXPECT_EQ(end.url, peer.url("_/redirect/0"));
    EXPECT_EQ(end.header("location"), ""); // the headers of the last answer only

    HttpRequest notFollowed = get(peer.url("_/redirect/1"));
    EXPECT_EQ(client.perform(notFollowed).status, 302);

    HttpRequest beyond = get(peer.url("_/redirect/4"));
    beyond.maxRedirects = 3;
    EXPECT_TRUE(failureOf(client, beyond).error);

    for (const char* target : {"file:///etc/passwd", "ftp://127.0.0.1/x", "gopher://127.0.0.1/"}) {
        HttpRequest elsewhere = get(peer.url("_/redirect-to?") + target);
        // Five hops are allowed, so the single hop here cannot fail for its count, only for the
        // scheme of its target.
        elsewhere.maxRedirects = 5;
        const Failure f = failureOf(client, elsewhere);
        ASSERT_TRUE(f.error) << target;
        EXPECT_TRUE(contains(f.error->what(), "Spojení se serverem")) << f.error->what();
    }
    EXPECT_TRUE(failureOf(client, get("file:///etc/passwd")).error);
}

TEST(HttpClient, AnswerLargerThanTheCapIsRefused) {
    HttpPeer peer;
    ASSERT_NE(peer.port(), 0);
    CurlHttpClient client(TlsOptions{}, "");
    HttpRequest fits = get(peer.url("_/size/1000"));
    // The cap is inclusive: 1000 bytes pass under a cap of 1000, and 1001 are refused.
    fits.maxResponseBytes = 1000;
    EXPECT_EQ(client.perform(fits).body.size(), 1000u);

    HttpRequest over = get(peer.url("_/size/1001"));
    over.maxResponseBytes = 1000;
    const Failure f = failureOf(client, over);
    ASSERT_TRUE(f.error);
    EXPECT_EQ(f.error->kind(), HttpError::Kind::TooLarge);
    EXPECT_TRUE(contains(f.error->what(), "Odpověď serveru 127.0.0.1 je příliš velká.")) << f.error->what();
}

TEST(HttpClient, HttpsChecksTheChainAgainstTheExtraCaFile) {
    HttpPeer peer(kTls);
    ASSERT_NE(peer.port(), 0);
    TempDir dir;
    writeBytes(dir / "junk.pem", "not a certificate");

    CurlHttpClient trusting(TlsOptions{peerCert("ca.pem")}, "");
    EXPECT_EQ(trusting.perform(get(peer.url("_/size/3"))).body, "xxx");
    // The name in the certificate counts as much as the chain: it names 127.0.0.1 and localhost only.
    std::vector<std::string> elsewhere = kTls;
    // The certificate stays the same and the client trusts its issuer, so only the check of the
    // name can fail here.
    elsewhere.insert(elsewhere.end(), {"--bind", "127.0.0.2"});
    HttpPeer otherName(elsewhere);
    ASSERT_NE(otherName.port(), 0);
    const Failure name =
        failureOf(trusting, get("https://127.0.0.2:" + std::to_string(otherName.port()) + "/_/size/3"));
    ASSERT_TRUE(name.error);
    EXPECT_TRUE(contains(name.error->what(), "Certifikát serveru 127.0.0.2 nelze ověřit."))
        << name.error->what();

    // A CA file of plain text or a private key does not make the constructor throw; the failure
    // comes with the request, as kind Tls.
    for (const std::string& ca : {std::string(), (dir / "junk.pem").string(), peerCert("server.key")}) {
        CurlHttpClient untrusting(TlsOptions{ca}, "");
        const Failure f = failureOf(untrusting, get(peer.url("_/size/3")));
        ASSERT_TRUE(f.error) << ca;
        EXPECT_EQ(f.error->kind(), HttpError::Kind::Tls) << ca << ": " << f.error->what();
        EXPECT_TRUE(contains(f.error->what(), "Certifikát serveru 127.0.0.1 nelze ověřit."))
            << f.error->what();
    }
}

TEST(HttpClient, EachPhaseEndsAtItsTimeOutAndTheWholeAtTheirSum) {
    HttpPeer http;
    HttpPeer silent({"--raw-silent"});
    ASSERT_NE(http.port(), 0);
    ASSERT_NE(silent.port(), 0);
    CurlHttpClient client(TlsOptions{peerCert("ca.pem")}, "");
    const std::string silentHttps = "https://127.0.0.1:" + std::to_string(silent.port()) + "/";
    const std::string silentHttp = "http://127.0.0.1:" + std::to_string(silent.port()) + "/";

    HttpRequest bigPost = get(silentHttp);
    bigPost.method = HttpRequest::Method::Post;
    bigPost.body.assign(64 * 1024 * 1024, 'x'); // more than the loopback's buffers take

    // Timeouts are listed as connect, send and receive. In the first three rows the limit under
    // test is 400 ms and the others 5000, far beyond atMostMs, so a phase measured against the
    // wrong limit breaks the upper bound. In the last row the sum counts: 300 + 300 + 600 = 1200
    // ms.
    const struct {
        const char* name;
        HttpRequest request;
        Timeouts limits;
        long atLeastMs;
        long atMostMs;
        const char* detail;
    } cases[] = {
        // No TLS handshake ever comes: the connect limit.
        {"handshake", get(silentHttps), {400, 5000, 5000, 0}, 400, 1400, "Server 127.0.0.1 neodpovídá."},
        // The request is read, no answer comes.
        {"answer", get(http.url("_/silent")), {5000, 5000, 400, 0}, 400, 1400, "odpověď nepřišla do 400 ms"},
        // Nobody reads what is sent.
        {"send", bigPost, {5000, 400, 5000, 0}, 400, 1900, "požadavek nebyl odeslán do 400 ms"},
        // A byte now and then never lets the receive limit expire; the sum of the limits does.
        {"drip", get(http.url("_/drip")), {300, 300, 600, 0}, 1200, 2200, "Server 127.0.0.1 neodpovídá."},
    };
    for (const auto& c : cases) {
        HttpRequest r = c.request;
        r.timeouts = c.limits;
        const Failure f = failureOf(client, r);
        ASSERT_TRUE(f.error) << c.name;
        EXPECT_EQ(f.error->kind(), HttpError::Kind::Timeout) << c.name << ": " << f.error->what();
        EXPECT_TRUE(contains(f.error->what(), c.detail)) << c.name << ": " << f.error->what();
        EXPECT_GE(f.took.count(), c.atLeastMs) << c.name;
        EXPECT_LE(f.took.count(), c.atMostMs) << c.name;
    }
}

TEST(HttpClient, ConnectionFailuresSayWhatHappened) {
    CurlHttpClient client(TlsOptions{}, "");
    const Failure nobody = failureOf(client, get("http://127.0.0.1:" + std::to_string(unusedPort()) + "/"));
    ASSERT_TRUE(nobody.error);
    EXPECT_EQ(nobody.error->kind(), HttpError::Kind::Connect);
    EXPECT_TRUE(contains(nobody.error->what(), "Nelze se připojit k serveru 127.0.0.1."))
        << nobody.error->what();

    // The name lookup falls under the connect limit too, however the resolver of the machine behaves.
    HttpRequest unknown = get("http://nikde.invalid/");
    // The invalid top-level name is reserved and does not resolve. A resolver may say so quickly
    // (Connect) or hang until the limit (Timeout), so both kinds pass. The 2500 ms below are this
    // limit and a second of slack.
    unknown.timeouts.connectMs = 1500;
    const Failure lookup = failureOf(client, unknown);
    ASSERT_TRUE(lookup.error);
    EXPECT_TRUE(lookup.error->kind() == HttpError::Kind::Connect ||
                lookup.error->kind() == HttpError::Kind::Timeout)
        << lookup.error->what();
    EXPECT_LE(lookup.took.count(), 2500);
}
