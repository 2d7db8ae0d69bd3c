// EET 2.0 (interface 4.1): a whole send to the fake service over loopback HTTPS (sign, send, verify the
// signed confirmation; the service's own time, which it reports, left out), and how long "ZAPLACENO"
// keeps the till waiting when the service takes the request and never answers. Prints the medians.
#include "eet/eet_comp.h"
#include "eet/eet_interface.h"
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

double median(std::vector<double> v) {
    std::nth_element(v.begin(), v.begin() + static_cast<long>(v.size() / 2), v.end());
    return v[v.size() / 2];
}

// Remembers how long the service says it spent on the last answer.
class PeerTimedClient : public HttpClient {
public:
    CurlHttpClient inner{TlsOptions{peerCert("ca.pem")}, "bench"};
    double lastPeerMs = 0;
    HttpResponse perform(const HttpRequest& request) override {
        HttpResponse r = inner.perform(request);
        lastPeerMs = std::atof(r.header("X-Peer-Time").c_str());
        return r;
    }
};

void fullSend(int rounds) {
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

// "ZAPLACENO" at a till whose EET 2.0 service takes the request and never answers: how long until the
// till takes input again.
void tillWithSilentService() {
    Eet2ServicePeer silent("silent");
    TestSystem t;
    setUpEet2Shop(t, silent.host());
    t.clock.time = {2027, 1, 5, 10, 0, 0, 0};
    t->settings.values.TiskUctenky = true;
    std::vector<double> ms;
    for (int r = 0; r < 3; ++r) {
        t->till.vybranyucet = "1";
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
    std::printf(
        "EET 2.0: ZAPLACENO with a service that never answers: the till takes input again after median "
        "%.0f ms (limit 2000 + 3000 + 3000 + 500 ms); waiting sales: %zu\n",
        median(ms), t->eetSubmission.queue().list().size());
}

} // namespace

int main() {
    TimeZone prague("Europe/Prague");
    fullSend(101);
    tillWithSilentService();
    return 0;
}
