#include "eet/eet_errors.h"
#include "eet/eet_interface.h"
#include "eet/xml_document.h"

#include <libxml/tree.h>

#include <cerrno>
#include <climits>
#include <cstdlib>

namespace valmorka {

namespace {

constexpr const char* kNamespace = "http://fs.mfcr.cz/eet/schema/v3";

std::string text(bool value) {
    return value ? "true" : "false";
}

void put(xmlNode* node, const char* name, const std::string& value) {
    xmlNewProp(node, BAD_CAST name, BAD_CAST value.c_str());
}

void put(xmlNode* node, const char* name, const std::optional<std::string>& value) {
    if (value) put(node, name, *value);
}

int32_t integerAttribute(const xmlNode* node, const char* name) {
    const std::string value = attribute(node, name);
    errno = 0;
    char* end = nullptr;
    const long v = std::strtol(value.c_str(), &end, 10);
    if (value.empty() || *end || errno || v < INT32_MIN || v > INT32_MAX)
        throw EEETXMLException(std::string("Neplatná hodnota atributu ") + name + ": " + value);
    return static_cast<int32_t>(v);
}

std::optional<bool> booleanAttribute(const xmlNode* node, const char* name) {
    if (!hasAttribute(node, name)) return std::nullopt;
    const std::string value = attribute(node, name);
    if (value == "true" || value == "1") return true;
    if (value == "false" || value == "0") return false;
    throw EEETXMLException(std::string("Neplatná hodnota atributu ") + name + ": " + value);
}

std::optional<std::string> optionalAttribute(const xmlNode* node, const char* name) {
    if (!hasAttribute(node, name)) return std::nullopt;
    return attribute(node, name);
}

std::optional<std::string> dateTimeAttribute(const xmlNode* node, const char* name) {
    auto value = optionalAttribute(node, name);
    if (value) EetDateTime{}.setText(*value);
    return value;
}

class InterfaceV3 : public EetInterface {
public:
    std::string_view namespaceUri() const override { return kNamespace; }
    std::string_view operation() const override { return "OdeslaniTrzby"; }
    std::string_view soapAction() const override { return "http://fs.mfcr.cz/eet/OdeslaniTrzby"; }
    std::string_view servicePath() const override { return "/eet/services/EETServiceSOAP/v3"; }

    void writeRequest(xmlNode* body, const TrzbaType& t) const override {
        xmlNode* trzba = xmlNewChild(body, nullptr, BAD_CAST "Trzba", nullptr);
        xmlSetNs(trzba, xmlNewNs(trzba, BAD_CAST kNamespace, nullptr));
        xmlNode* h = xmlNewChild(trzba, trzba->ns, BAD_CAST "Hlavicka", nullptr);
        put(h, "uuid_zpravy", t.Hlavicka.uuid_zpravy);
        put(h, "dat_odesl", t.Hlavicka.dat_odesl.text);
        put(h, "prvni_zaslani", text(t.Hlavicka.prvni_zaslani));
        if (t.Hlavicka.overeni) put(h, "overeni", text(*t.Hlavicka.overeni));

        const TrzbaDataType& d = t.Data;
        xmlNode* data = xmlNewChild(trzba, trzba->ns, BAD_CAST "Data", nullptr);
        put(data, "dic_popl", d.dic_popl);
        put(data, "dic_poverujiciho", d.dic_poverujiciho);
        put(data, "id_provoz", std::to_string(d.id_provoz));
        put(data, "id_pokl", d.id_pokl);
        put(data, "porad_cis", d.porad_cis);
        put(data, "dat_trzby", d.dat_trzby.text);
        put(data, "celk_trzba", d.celk_trzba);
        put(data, "zakl_nepodl_dph", d.zakl_nepodl_dph);
        put(data, "zakl_dan1", d.zakl_dan1);
        put(data, "dan1", d.dan1);
        put(data, "zakl_dan2", d.zakl_dan2);
        put(data, "dan2", d.dan2);
        put(data, "zakl_dan3", d.zakl_dan3);
        put(data, "dan3", d.dan3);
        put(data, "cest_sluz", d.cest_sluz);
        put(data, "pouzit_zboz1", d.pouzit_zboz1);
        put(data, "pouzit_zboz2", d.pouzit_zboz2);
        put(data, "pouzit_zboz3", d.pouzit_zboz3);
        put(data, "urceno_cerp_zuct", d.urceno_cerp_zuct);
        put(data, "cerp_zuct", d.cerp_zuct);
        put(data, "rezim", std::to_string(d.rezim));

        xmlNode* codes = xmlNewChild(trzba, trzba->ns, BAD_CAST "KontrolniKody", nullptr);
        xmlNode* pkp =
            xmlNewTextChild(codes, trzba->ns, BAD_CAST "pkp", BAD_CAST t.KontrolniKody.pkp.c_str());
        put(pkp, "cipher", std::string("RSA2048"));
        put(pkp, "digest", std::string("SHA256"));
        put(pkp, "encoding", std::string("base64"));
        xmlNode* bkp =
            xmlNewTextChild(codes, trzba->ns, BAD_CAST "bkp", BAD_CAST t.KontrolniKody.bkp.c_str());
        put(bkp, "digest", std::string("SHA1"));
        put(bkp, "encoding", std::string("base16"));
    }

    OdpovedType readAnswer(xmlNode* body) const override {
        xmlNode* odpoved = onlyChild(body, kNamespace, "Odpoved");
        if (!odpoved) throw EEETXMLException("Odpověď neobsahuje právě jeden element Odpoved.");
        OdpovedType o;
        xmlNode* h = onlyChild(odpoved, kNamespace, "Hlavicka");
        if (!h) throw EEETXMLException("Odpověď neobsahuje element Hlavicka.");
        o.Hlavicka.uuid_zpravy = optionalAttribute(h, "uuid_zpravy");
        o.Hlavicka.bkp = optionalAttribute(h, "bkp");
        o.Hlavicka.dat_prij = dateTimeAttribute(h, "dat_prij");
        o.Hlavicka.dat_odmit = dateTimeAttribute(h, "dat_odmit");
        for (xmlNode* n = firstElement(odpoved); n; n = nextElement(n)) {
            if (isElement(n, kNamespace, "Potvrzeni")) {
                if (o.Potvrzeni) throw EEETXMLException("Odpověď obsahuje více potvrzení.");
                o.Potvrzeni = OdpovedPotvrzeniType{attribute(n, "fik"), booleanAttribute(n, "test")};
            } else if (isElement(n, kNamespace, "Chyba")) {
                if (o.Chyba) throw EEETXMLException("Odpověď obsahuje více chyb.");
                o.Chyba = OdpovedChybaType{integerAttribute(n, "kod"),
                                           booleanAttribute(n, "test").value_or(false), textContent(n)};
            } else if (isElement(n, kNamespace, "Varovani")) {
                o.Varovani.push_back({integerAttribute(n, "kod_varov"), textContent(n)});
            }
        }
        return o;
    }

    std::string pkpPlaintext(const TrzbaDataType& d) const override {
        return d.dic_popl + "|" + std::to_string(d.id_provoz) + "|" + d.id_pokl + "|" + d.porad_cis + "|" +
               d.dat_trzby.text + "|" + d.celk_trzba;
    }
};

} // namespace

const EetInterface& eetInterfaceV3() {
    static const InterfaceV3 v3;
    return v3;
}

} // namespace valmorka
