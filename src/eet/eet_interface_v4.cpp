/*
 * Writes and reads the messages of interface 4.1, and picks the interface for a version or for a
 * received answer. On the way out, writeMessage unwraps the version 4 request and writeRequest
 * runs checkRequest before it builds Trzba under the SOAP body. On the way in, readAnswer accepts
 * only an answer with exactly one outcome, a confirmation or an error, so its caller need not
 * handle both or neither. No method keeps state, and the selection functions hand out the same
 * shared instances.
 */
#include "eet/eet_errors.h"
#include "eet/eet_interface.h"
#include "eet/xml_attributes.h"
#include "eet/xml_document.h"
#include "store/eet_identifiers.h"

#include <libxml/tree.h>

namespace valmorka {

namespace {

constexpr const char* kNamespace = "http://fs.gov.cz/eet/schema/v4";
constexpr size_t kMostWarnings = 10;

// The message carries the item's name and the refused value, so the text alone shows what to
// correct.
void require(bool ok, const char* item, const std::string& value) {
    if (!ok) throw EEETXMLException(std::string("Položku ") + item + " nelze odeslat: „" + value + "“.");
}

// An absent amount passes; one that is present must be well formed, even if it is an empty string.
void requireAmount(const std::optional<std::string>& value, const char* item) {
    if (value) require(isCastka(*value), item, *value);
}

} // namespace

std::string_view EetInterfaceV4::namespaceUri() const {
    return kNamespace;
}

void EetInterfaceV4::writeMessage(xmlNode* body, const EetRequest& request) const {
    const auto* t = std::get_if<TrzbaV4Type>(&request);
    if (!t) throw EEETXMLException("Tržbu EET verze 3 nelze odeslat rozhraním EET 2.0.");
    writeRequest(body, *t);
}

EetAnswer EetInterfaceV4::readMessage(xmlNode* body) const {
    return readAnswer(body);
}

// Stops at the first item that fails, so only that one is named even when several are wrong. The
// optional eic_poverujiciho is checked only when present; for uuid_zpravy just the length of 36
// characters counts.
void EetInterfaceV4::checkRequest(const TrzbaV4Type& t) const {
    const TrzbaHlavickaType& h = t.Hlavicka;
    const TrzbaDataV4Type& d = t.Data;
    require(h.uuid_zpravy.size() == 36, "uuid_zpravy", h.uuid_zpravy);
    require(isEetV4DateTime(h.dat_odesl.text), "dat_odesl", h.dat_odesl.text);
    require(isEic(d.eic_popl), "eic_popl", d.eic_popl);
    if (d.eic_poverujiciho) require(isEic(*d.eic_poverujiciho), "eic_poverujiciho", *d.eic_poverujiciho);
    require(isUnitId(d.id_jednotky), "id_jednotky", std::to_string(d.id_jednotky));
    require(isRegisterId(d.id_pokl), "id_pokl", d.id_pokl);
    require(isReceiptNumber(d.porad_cis), "porad_cis", d.porad_cis);
    require(isEetV4DateTime(d.dat_trzby.text), "dat_trzby", d.dat_trzby.text);
    require(isCastka(d.celk_trzba), "celk_trzba", d.celk_trzba);
    requireAmount(d.urceno_cerp_zuct, "urceno_cerp_zuct");
    requireAmount(d.cerp_zuct, "cerp_zuct");
}

void EetInterfaceV4::writeRequest(xmlNode* body, const TrzbaV4Type& t) const {
    // Must come before the first node is created: a refused request then leaves the body without a
    // half-written Trzba.
    checkRequest(t);
    // Searches the body and its ancestors for a declaration of the namespace. If the envelope has
    // one, Trzba and its children share it and no second declaration is written.
    xmlNs* ns = xmlSearchNsByHref(body->doc, body, BAD_CAST kNamespace);
    xmlNode* trzba = xmlNewChild(body, ns, BAD_CAST "Trzba", nullptr);
    // With no declaration in scope, Trzba was created with a null ns and so inherited the body's
    // namespace. It is declared on Trzba and set here, before the children are made with the same
    // ns.
    if (!ns) {
        ns = xmlNewNs(trzba, BAD_CAST kNamespace, nullptr);
        xmlSetNs(trzba, ns);
    }
    xmlNode* h = xmlNewChild(trzba, ns, BAD_CAST "Hlavicka", nullptr);
    putAttribute(h, "uuid_zpravy", t.Hlavicka.uuid_zpravy);
    putAttribute(h, "dat_odesl", t.Hlavicka.dat_odesl.text);
    putAttribute(h, "prvni_zaslani", booleanText(t.Hlavicka.prvni_zaslani));
    if (t.Hlavicka.overeni) putAttribute(h, "overeni", booleanText(*t.Hlavicka.overeni));

    const TrzbaDataV4Type& d = t.Data;
    xmlNode* data = xmlNewChild(trzba, ns, BAD_CAST "Data", nullptr);
    putAttribute(data, "eic_popl", d.eic_popl);
    putAttribute(data, "eic_poverujiciho", d.eic_poverujiciho);
    if (d.povereni_vice_popl) putAttribute(data, "povereni_vice_popl", booleanText(*d.povereni_vice_popl));
    putAttribute(data, "id_jednotky", std::to_string(d.id_jednotky));
    putAttribute(data, "id_pokl", d.id_pokl);
    putAttribute(data, "porad_cis", d.porad_cis);
    putAttribute(data, "dat_trzby", d.dat_trzby.text);
    putAttribute(data, "celk_trzba", d.celk_trzba);
    putAttribute(data, "urceno_cerp_zuct", d.urceno_cerp_zuct);
    putAttribute(data, "cerp_zuct", d.cerp_zuct);
}

OdpovedV4Type EetInterfaceV4::readAnswer(xmlNode* body) const {
    xmlNode* odpoved = onlyChild(body, kNamespace, "Odpoved");
    if (!odpoved) throw EEETXMLException("Odpověď neobsahuje právě jeden element Odpoved.");
    OdpovedV4Type o;
    xmlNode* h = onlyChild(odpoved, kNamespace, "Hlavicka");
    if (!h) throw EEETXMLException("Odpověď neobsahuje element Hlavicka.");
    o.Hlavicka.uuid_zpravy = optionalAttribute(h, "uuid_zpravy");
    o.Hlavicka.dat_prij = dateTimeAttribute(h, "dat_prij");
    o.Hlavicka.dat_odmit = dateTimeAttribute(h, "dat_odmit");
    for (xmlNode* n = firstElement(odpoved); n; n = nextElement(n)) {
        if (isElement(n, kNamespace, "Potvrzeni")) {
            // A second outcome of either kind is refused, so two confirmations raise this error
            // just as a confirmation with an error does.
            if (o.Potvrzeni || o.Chyba) throw EEETXMLException("Odpověď obsahuje potvrzení i chybu.");
            const std::string pok = attribute(n, "pok");
            // Checked before it is stored, so a Potvrzeni in the result always holds a code that
            // isPok accepts.
            if (!isPok(pok)) throw EEETXMLException("Neplatný POK v odpovědi: " + pok);
            o.Potvrzeni = OdpovedV4PotvrzeniType{pok, booleanAttribute(n, "test")};
        } else if (isElement(n, kNamespace, "Chyba")) {
            if (o.Potvrzeni || o.Chyba) throw EEETXMLException("Odpověď obsahuje potvrzení i chybu.");
            o.Chyba = OdpovedChybaType{integerAttribute(n, "kod"),
                                       booleanAttribute(n, "test").value_or(false), textContent(n)};
        } else if (isElement(n, kNamespace, "Varovani")) {
            // Tested before adding: with nine stored the tenth still goes in, and the eleventh
            // raises and rejects the whole answer, its confirmation included.
            if (o.Varovani.size() == kMostWarnings)
                throw EEETXMLException("Odpověď obsahuje více než 10 varování.");
            o.Varovani.push_back({integerAttribute(n, "kod_varov"), textContent(n)});
        }
    }
    // Together with the checks in the loop this guarantees exactly one of Potvrzeni and Chyba in
    // the returned answer.
    if (!o.Potvrzeni && !o.Chyba) throw EEETXMLException("Odpověď neobsahuje potvrzení ani chybu.");
    return o;
}

// Built on the first call and kept until the program ends, so references and pointers to it may be
// stored; nobody has to free it.
const EetInterfaceV4& eetInterfaceV4() {
    static const EetInterfaceV4 v4;
    return v4;
}

// Any value other than V4 gets version 3; a further version would need its own branch here.
const EetInterface& eetInterface(EetVersion version) {
    if (version == EetVersion::V4) return eetInterfaceV4();
    return eetInterfaceV3();
}

const EetInterface* eetInterfaceOfAnswer(xmlNode* body) {
    // The casts give both pointers one type, which the braced list needs for the loop. Version 4
    // is tried first, so it would win if elements of both namespaces were found.
    for (const EetInterface* eet : {static_cast<const EetInterface*>(&eetInterfaceV4()),
                                    static_cast<const EetInterface*>(&eetInterfaceV3())}) {
        if (findElement(body, eet->namespaceUri(), "Odpoved")) return eet;
    }
    return nullptr;
}

} // namespace valmorka
