// EET: the control codes of one sale; a whole send to the fake service over loopback HTTPS (sign,
// send, verify; the service's own time, which it reports, left out); and how long a send keeps the
// till waiting when the service never answers; the last two under EET 2.0 as well. Prints the median
// of each.
#include "eet/eet_comp.h"
#include "eet/eet_interface.h"
#include "eet/eet_signer.h"
#include "net/http_client.h"
#include "store/record_file.h"
#include "support/eet_support.h"
#include "support/peer_process.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

using namespace valmorka;
using namespace valmorka::test;

namespace {

using Ms = std::chrono::duration<double, std::milli>;

// Takes a copy because nth_element reorders it. The vector must not be empty; 501 values give
// index 250, 3 values give index 1, and an even count gives the upper of the two middle values.
double median(std::vector<double> v) {
    std::nth_element(v.begin(), v.begin() + static_cast<long>(v.size() / 2), v.end());
    return v[v.size() / 2];
}

// Remembers how long the service says it spent on the last answer.
class PeerTimedClient : public HttpClient {
public:
    CurlHttpClient inner{TlsOptions{peerCert("ca.pem")}, "bench"};
    double lastPeerMs = 0;
    // Passes the request on unchanged and notes the reported time in milliseconds. Text that isn't
    // a number counts as 0, which leaves the service's share in our figure. Each answer overwrites
    // the last, so read lastPeerMs straight after the send it belongs to.
    HttpResponse perform(const HttpRequest& request) override {
        HttpResponse r = inner.perform(request);
        lastPeerMs = std::atof(r.header("X-Peer-Time").c_str());
        return r;
    }
};

// One taxpayer with one sale, ready to send to the given address. The HTTP client stands before
// eet because eet is initialised with it.
struct Client {
    PeerTimedClient http;
    // A fixed clock gives every send the same time of sale, whenever the benchmark runs.
    TEET_Comp eet{http, [] { return LocalDateTime{2017, 3, 1, 14, 23, 5, 0}; }};
    explicit Client(const std::string& url) {
        eet.URL = url;
        eet.RootCertFile = eetTestCert("root.der").string();
        eet.TrustedCertFile = eetTestCert("intermediate.der").string();
        eet.Poplatnik = {eetTestCert("taxpayer.p12").string(), "eet", "CZ1212121218", "", 273, "Kasa01"};
        eet.TrzbaData.Porad_cislo = "41";
        eet.TrzbaData.Celk_trzba = 105;
        // Comes last, once the certificate files and the taxpayer's data are filled in.
        eet.InitPoplatnik();
    }
};

// Times building the text to sign and computing the codes from it. The signer is activated once
// before the loop, so loading the key isn't part of the figure.
double controlCodesMedianMs(int rounds) {
    TEETSigner signer;
    activate(signer, eetTestCert("taxpayer.p12"));
    TrzbaDataType d;
    d.dic_popl = "CZ1212121218";
    d.id_provoz = 273;
    d.id_pokl = "Kasa01";
    d.dat_trzby.setText("2017-03-01T14:23:05+01:00");
    std::vector<double> ms;
    for (int r = 0; r < rounds; ++r) {
        // Number and amount change each round, so no two rounds sign the same text: round 0 has
        // 100.00, round 500 has 600.00.
        d.porad_cis = std::to_string(r);
        d.celk_trzba = std::to_string(100 + r) + ".00";
        const auto t0 = std::chrono::steady_clock::now();
        const ControlCodes c = computeControlCodes(signer, eetInterfaceV3().pkpPlaintext(d));
        ms.push_back(Ms(std::chrono::steady_clock::now() - t0).count());
        // Checked after the time is taken. A code of the wrong length stops the whole program
        // rather than count as a quick result.
        if (c.pkp.size() != 344) std::abort();
    }
    return median(ms);
}

// Sends the same sale over one client again and again, and keeps two times per send, with and
// without the service's share.
void fullSend(int rounds) {
    EetServicePeer service;
    Client client(service.url());
    std::vector<double> ours;
    std::vector<double> whole;
    for (int r = 0; r < rounds; ++r) {
        const auto t0 = std::chrono::steady_clock::now();
        const bool sent = client.eet.SendTrzba(false, false);
        const double total = Ms(std::chrono::steady_clock::now() - t0).count();
        // A send counts only if it succeeded and brought a FIK. The first failure ends the
        // measurement without a median, as failed sends would distort it.
        if (!sent || client.eet.ResultData().FIK.empty()) {
            std::printf("send failed: %s\n", client.eet.ResultData().ChybaPopis.c_str());
            return;
        }
        whole.push_back(total);
        // If a send took 12 ms and the service reports 9 ms, 3 ms are ours.
        ours.push_back(total - client.http.lastPeerMs);
    }
    std::printf(
        "Full send to the fake service over loopback HTTPS (sign, send, verify): median %.2f ms on our "
        "side (%.2f ms with the service's own time)\n",
        median(ours), median(whole));
}

// Stalls the send at three different points, since each one runs into a different wait. The peers
// live until the function ends, so they outlast the clients.
void silentService() {
    EetServicePeer silent("silent");
    EetServicePeer drip("drip");
    HttpPeer raw({"--raw-silent"});
    const struct {
        const char* name;
        std::string url;
    } cases[] = {
        {"the request is read, no answer comes", silent.url()},
        {"the connection is taken, no TLS handshake",
         "https://127.0.0.1:" + std::to_string(raw.port()) + "/"},
        {"an answer that never ends, a byte a second", drip.url()},
    };
    // A new client per case, so nothing carries over from the previous service; the three rounds
    // of a case share it.
    for (const auto& c : cases) {
        Client client(c.url);
        std::vector<double> ms;
        for (int r = 0; r < 3; ++r) {
            const auto t0 = std::chrono::steady_clock::now();
            // The result is ignored: the sale isn't expected to go through, and what counts is
            // when the call returns.
            client.eet.SendTrzba(false, false);
            ms.push_back(Ms(std::chrono::steady_clock::now() - t0).count());
        }
        std::printf(
            "Service that never answers (%s): the send returns after median %.0f ms (limit %d + %d + %d "
            "+ 500 ms)\n",
            c.name, median(ms), client.eet.ConnectTimeout, client.eet.SendTimeout, client.eet.ReceiveTimeout);
    }
}

// "ZAPLACENO" at a till whose EET service takes the request and never answers: how long until the till
// takes input again.
void tillWithSilentService(const char* which, TestSystem& t) {
    // Shared by both EET versions: the caller sets up the shop and its service, and the prefix
    // tells the printed lines apart.
    t->settings.values.TiskUctenky = true;
    std::vector<double> ms;
    for (int r = 0; r < 3; ++r) {
        t->till.vybranyucet = "1";
        // The account is written afresh each round, and NacistUcet then loads it, both before the
        // clock starts. The file has to be the one that vybranyucet names, here 1 and Ucet1.dat.
        RecordFile(t.file("Ucet1.dat")).edit([](RecordDocument& doc) {
            doc.writeInteger("Data", "Polozek", 1);
            doc.writeText("Data1", "Kusu", "1");
            doc.writeText("Data1", "EAN", "8594000000001");
            doc.writeText("Data1", "Jmeno", "Chléb");
            doc.writeText("Data1", "Cena", "39,9");
            doc.writeText("Data1", "DPH", "2");
            doc.writeText("Data1", "DateTime", "1488378185");
        });
        t->till.NacistUcet();
        const auto t0 = std::chrono::steady_clock::now();
        t->checkout.ZaplacenoButClick();
        ms.push_back(Ms(std::chrono::steady_clock::now() - t0).count());
    }
    // The queue is read once at the end, so the count covers the three rounds together.
    std::printf(
        "%sZAPLACENO with a service that never answers: the till takes input again after median %.0f ms "
        "(limit 2000 + 3000 + 3000 + 500 ms); waiting sales: %zu\n",
        which, median(ms), t->eetSubmission.queue().list().size());
}

void tillWithSilentService() {
    // Declared before the shop, so the service is still running while the shop is destroyed.
    EetServicePeer silent("silent");
    TestSystem t;
    setUpEetShop(t, "127.0.0.1:" + std::to_string(silent.port()));
    tillWithSilentService("", t);
}

// Same measurement as fullSend, but with the 4.1 interface passed in, its own certificates and a
// POK as the proof of success.
void fullSendV4(int rounds) {
    // The service's clock is set to the same instant as the till's: 10:00 in Prague in January is
    // 09:00 UTC.
    Eet2ServicePeer service("ok", 0, {"--now", "2027-01-05T09:00:00Z"});
    PeerTimedClient http;
    TEET_Comp eet{http, [] { return LocalDateTime{2027, 1, 5, 10, 0, 0, 0}; }, eetInterfaceV4()};
    eet.URL = service.url();
    eet.RootCertFile = eet2TestCert("root.pem").string();
    eet.TrustedCertFile = eet2TestCert("public-ca.pem").string();
    eet.Poplatnik.UserCertFile = eet2TestCert("taxpayer.p12").string();
    eet.Poplatnik.UserCertPassword = "eet";
    eet.Poplatnik.EIC_Popl = "CZ00000019";
    eet.Poplatnik.Id_Jednotky = 303;
    eet.Poplatnik.Id_Pokladny = "Kasa01";
    eet.TrzbaData.Datum_trzby = {2027, 1, 5, 10, 0, 0, 0};
    eet.TrzbaData.Celk_trzba = 105;
    eet.InitPoplatnik();
    std::vector<double> ours;
    std::vector<double> whole;
    for (int r = 0; r < rounds; ++r) {
        // Each send gets its own number, from 1 up to the number of rounds.
        eet.TrzbaData.Porad_cislo = std::to_string(r + 1);
        const auto t0 = std::chrono::steady_clock::now();
        const bool sent = eet.SendTrzba(false, false);
        const double total = Ms(std::chrono::steady_clock::now() - t0).count();
        if (!sent || eet.ResultData().POK.empty()) {
            std::printf("send failed: %s\n", eet.ResultData().ChybaPopis.c_str());
            return;
        }
        whole.push_back(total);
        ours.push_back(total - http.lastPeerMs);
    }
    std::printf(
        "EET 2.0: full send to the fake service over loopback HTTPS (sign, send, verify): median %.2f ms "
        "on our side (%.2f ms with the service's own time), %d sends\n",
        median(ours), median(whole), rounds);
}

void tillWithSilentServiceV4() {
    Eet2ServicePeer silent("silent");
    TestSystem t;
    setUpEet2Shop(t, silent.host());
    // Moves the shop's clock to the moment fullSendV4 uses, before the first checkout.
    t.clock.time = {2027, 1, 5, 10, 0, 0, 0};
    tillWithSilentService("EET 2.0: ", t);
}

} // namespace

int main() {
    // Held until main returns, because the fixed times are Prague local time: 14:23:05 on 1 March
    // belongs to the +01:00 in the signed text.
    TimeZone prague("Europe/Prague");
    std::printf("ComputeControlCodes: median %.3f ms\n", controlCodesMedianMs(501));
    fullSend(101);
    silentService();
    tillWithSilentService();
    fullSendV4(101);
    tillWithSilentServiceV4();
    return 0;
}
