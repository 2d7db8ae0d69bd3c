/*
 * Turns a version 3 sale into the XML of its request and reads the service's answer back into a
 * struct. writeMessage takes the version 3 alternative out of the request variant and writeRequest
 * hangs Trzba, with header, data and control codes, under the SOAP body; readMessage hands the
 * body to readAnswer, which checks the shape of the answer and leaves its meaning to the caller.
 * The methods keep no state, so one shared instance is enough. The control codes must be in the
 * request before it is written: pkpPlaintext only supplies the text to be signed.
 */
#include "eet/eet_errors.h"
#include "eet/eet_interface.h"
#include "eet/xml_attributes.h"
#include "eet/xml_document.h"

#include <libxml/tree.h>

namespace valmorka {

namespace {

// Used both for writing and for matching the answer's elements, so a change here affects both
// directions.
constexpr const char* kNamespace = "http://fs.mfcr.cz/eet/schema/v3";

} // namespace

std::string_view EetInterfaceV3::namespaceUri() const {
    return kNamespace;
}

// The variant is tested before a node is created, so a request of the other version raises with
// the body unchanged.
void EetInterfaceV3::writeMessage(xmlNode* body, const EetRequest& request) const {
    const auto* t = std::get_if<TrzbaType>(&request);
    if (!t) throw EEETXMLException("Tržbu EET 2.0 nelze odeslat rozhraním verze 3.");
    writeRequest(body, *t);
}

EetAnswer EetInterfaceV3::readMessage(xmlNode* body) const {
    return readAnswer(body);
}

void EetInterfaceV3::writeRequest(xmlNode* body, const TrzbaType& t) const {
    xmlNode* trzba = xmlNewChild(body, nullptr, BAD_CAST "Trzba", nullptr);
    // A child created with a null namespace inherits its parent's in libxml2, here that of the
    // SOAP body. Declaring the default namespace on Trzba and setting it at once moves the element
    // out of the SOAP one; the children below then take trzba->ns.
    xmlSetNs(trzba, xmlNewNs(trzba, BAD_CAST kNamespace, nullptr));
    xmlNode* h = xmlNewChild(trzba, trzba->ns, BAD_CAST "Hlavicka", nullptr);
    putAttribute(h, "uuid_zpravy", t.Hlavicka.uuid_zpravy);
    putAttribute(h, "dat_odesl", t.Hlavicka.dat_odesl.text);
    putAttribute(h, "prvni_zaslani", booleanText(t.Hlavicka.prvni_zaslani));
    // Left out altogether when unset, which keeps "not given" apart from an explicit false.
    if (t.Hlavicka.overeni) putAttribute(h, "overeni", booleanText(*t.Hlavicka.overeni));

    const TrzbaDataType& d = t.Data;
    xmlNode* data = xmlNewChild(trzba, trzba->ns, BAD_CAST "Data", nullptr);
    putAttribute(data, "dic_popl", d.dic_popl);
    putAttribute(data, "dic_poverujiciho", d.dic_poverujiciho);
    putAttribute(data, "id_provoz", std::to_string(d.id_provoz));
    putAttribute(data, "id_pokl", d.id_pokl);
    putAttribute(data, "porad_cis", d.porad_cis);
    putAttribute(data, "dat_trzby", d.dat_trzby.text);
    putAttribute(data, "celk_trzba", d.celk_trzba);
    putAttribute(data, "zakl_nepodl_dph", d.zakl_nepodl_dph);
    putAttribute(data, "zakl_dan1", d.zakl_dan1);
    putAttribute(data, "dan1", d.dan1);
    putAttribute(data, "zakl_dan2", d.zakl_dan2);
    putAttribute(data, "dan2", d.dan2);
    putAttribute(data, "zakl_dan3", d.zakl_dan3);
    putAttribute(data, "dan3", d.dan3);
    putAttribute(data, "cest_sluz", d.cest_sluz);
    putAttribute(data, "pouzit_zboz1", d.pouzit_zboz1);
    putAttribute(data, "pouzit_zboz2", d.pouzit_zboz2);
    putAttribute(data, "pouzit_zboz3", d.pouzit_zboz3);
    putAttribute(data, "urceno_cerp_zuct", d.urceno_cerp_zuct);
    putAttribute(data, "cerp_zuct", d.cerp_zuct);
    putAttribute(data, "rezim", std::to_string(d.rezim));

    // The codes go in as they stand in the request, with nothing computed or checked here; empty
    // strings would still give pkp and bkp elements.
    xmlNode* codes = xmlNewChild(trzba, trzba->ns, BAD_CAST "KontrolniKody", nullptr);
    xmlNode* pkp = xmlNewTextChild(codes, trzba->ns, BAD_CAST "pkp", BAD_CAST t.KontrolniKody.pkp.c_str());
    putAttribute(pkp, "cipher", std::string("RSA2048"));
    putAttribute(pkp, "digest", std::string("SHA256"));
    putAttribute(pkp, "encoding", std::string("base64"));
    xmlNode* bkp = xmlNewTextChild(codes, trzba->ns, BAD_CAST "bkp", BAD_CAST t.KontrolniKody.bkp.c_str());
    putAttribute(bkp, "digest", std::string("SHA1"));
    putAttribute(bkp, "encoding", std::string("base16"));
}

OdpovedType EetInterfaceV3::readAnswer(xmlNode* body) const {
    xmlNode* odpoved = onlyChild(body, kNamespace, "Odpoved");
    if (!odpoved) throw EEETXMLException("Odpověď neobsahuje právě jeden element Odpoved.");
    OdpovedType o;
    xmlNode* h = onlyChild(odpoved, kNamespace, "Hlavicka");
    if (!h) throw EEETXMLException("Odpověď neobsahuje element Hlavicka.");
    o.Hlavicka.uuid_zpravy = optionalAttribute(h, "uuid_zpravy");
    o.Hlavicka.bkp = optionalAttribute(h, "bkp");
    o.Hlavicka.dat_prij = dateTimeAttribute(h, "dat_prij");
    o.Hlavicka.dat_odmit = dateTimeAttribute(h, "dat_odmit");
    // Elements may come in any order and unknown ones are skipped. A second Potvrzeni or a second
    // Chyba raises, but one of each, or neither, passes, so the caller has to decide what such an
    // answer means.
    for (xmlNode* n = firstElement(odpoved); n; n = nextElement(n)) {
        if (isElement(n, kNamespace, "Potvrzeni")) {
            if (o.Potvrzeni) throw EEETXMLException("Odpověď obsahuje více potvrzení.");
            o.Potvrzeni = OdpovedPotvrzeniType{attribute(n, "fik"), booleanAttribute(n, "test")};
        } else if (isElement(n, kNamespace, "Chyba")) {
            if (o.Chyba) throw EEETXMLException("Odpověď obsahuje více chyb.");
            // A missing test flag on an error reads as false, while the confirmation above takes
            // the flag as read, without a default.
            o.Chyba = OdpovedChybaType{integerAttribute(n, "kod"),
                                       booleanAttribute(n, "test").value_or(false), textContent(n)};
        } else if (isElement(n, kNamespace, "Varovani")) {
            o.Varovani.push_back({integerAttribute(n, "kod_varov"), textContent(n)});
        }
    }
    return o;
}

// Joins six fields with "|" in a fixed order, so id_provoz 11, id_pokl "B", porad_cis "7" and
// celk_trzba "100.00" give "…|11|B|7|…|100.00". Date and amount are the same strings writeRequest
// puts in the attributes; formatting them anew here could make the signed text differ from the
// data sent.
std::string EetInterfaceV3::pkpPlaintext(const TrzbaDataType& d) const {
    return d.dic_popl + "|" + std::to_string(d.id_provoz) + "|" + d.id_pokl + "|" + d.porad_cis + "|" +
           d.dat_trzby.text + "|" + d.celk_trzba;
}

const EetInterfaceV3& eetInterfaceV3() {
    static const EetInterfaceV3 v3;
    return v3;
}

} // namespace valmorka
