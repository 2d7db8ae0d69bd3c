#!/usr/bin/python3
"""A fake EET 2.0 service (interface 4.1) over HTTPS on loopback, for the EET client's tests.

It runs the service's critical checks on each request in their order, each failure answered with its
error code, unsigned (as the service answers errors):

  2  the message is UTF-8 XML
  3  Envelope/Body/Trzba, and Trzba valid against the official schema (--schema)
  4  the WS-Security signature: one reference, to the body's wsu:Id, exclusive canonicalisation,
     RSA-SHA256 and SHA-256, verified with the certificate of the BinarySecurityToken; that certificate
     issued by a taxpayer CA the service trusts (--taxpayer-ca, checked in full; or, for the official
     samples whose CA is not published here, --taxpayer-issuer: the issuer's name) and valid at the
     service's time (--now, else the clock); nothing else signed, no Timestamp
  6  the integrity of eic_popl (IČ check digit for 8 digits, a birth number divisible by 11 for 10)
  7  the whole message at most 12 000 bytes

A request in verification mode (overeni="true") that passes them gets Chyba code 0 with its warnings.
Any other is answered as the current mode says:

  ok              signed confirmation, POK ending "ff", test="true" (the playground)
  prod            signed confirmation, POK ending "03", no test flag (production)
  warnings        as ok, with warnings 1 and 5 whatever the data
  error:N         Chyba with code N and the service's text, unsigned
  other-uuid      a signed confirmation for another uuid_zpravy
  other-org       a confirmation signed by a certificate of the same CA for another organisation
  not-signing     a confirmation signed with the service's name by a certificate not meant for signing
  unsigned        a confirmation without a signature
  wrapped         the signed body (an error) hidden in the header, a forged unsigned confirmation
  fault           HTTP 500 with a SOAP fault
  status:N        HTTP status N with a short text
  not-xml         HTTP 200 with a body that is not XML
  dtd             HTTP 200 with a document type declaration and an external entity
  silent          no answer at all
  slow:MS         the confirmation after MS milliseconds

The passable checks add warnings to a confirmation: 1 eic_popl is not the certificate's CN, 7
eic_poverujiciho equals eic_popl, 4 dat_trzby more than 2 hours after receipt, 5 more than 2 years
before it or before --earliest, 6 id_jednotky not of the assigned form. POST /_/mode with a mode name
changes the mode. Every request is kept in --out: N.xml, and one line per request in requests.log:
"N uuid prvni_zaslani porad_cis dat_trzby celk_trzba DATA outcome", DATA being a digest of every
attribute of Data. Every answer carries X-Global-Transaction-Id. Prints "PORT <n>" once it listens."""
import argparse
import base64
import copy
import datetime
import hashlib
import os
import re
import sys
import threading
import uuid
from zoneinfo import ZoneInfo

import xmlsec
from cryptography import x509
from cryptography.hazmat.primitives.asymmetric import padding
from cryptography.x509.oid import NameOID
from lxml import etree
sys.dont_write_bytecode = True  # nothing written beside the sources
from soap_peer import (B64, DS, PARSER, SOAP, WSSE, WSU, X509V3, Rejected, envelope, odpoved,  # noqa: E402
                       serve, sign, transport_answer, wrap)

EET = "http://fs.gov.cz/eet/schema/v4"
ACTION = "http://fs.gov.cz/eet/OdeslaniTrzby"
PATH = "/eet/services/EETServiceSOAP/v4"
EXC_C14N = "http://www.w3.org/2001/10/xml-exc-c14n#"
RSA_SHA256 = "http://www.w3.org/2001/04/xmldsig-more#rsa-sha256"
SHA256 = "http://www.w3.org/2001/04/xmlenc#sha256"
LIMIT = 12000
PRAGUE = ZoneInfo("Europe/Prague")

ERRORS = {
    -1: "Docasna technicka chyba zpracovani \u2013 odeslete prosim datovou zpravu pozdeji",
    0: "Datovou zpravu evidovane trzby v overovacim modu se podarilo zpracovat",
    2: "Kodovani XML neni platne",
    3: "XML zprava nevyhovela kontrole XML schematu",
    4: "Neplatny podpis SOAP zpravy",
    6: "EIC poplatnika ma chybnou strukturu",
    7: "Datova zprava je prilis velka",
    8: "Datova zprava nebyla zpracovana kvuli technicke chybe nebo chybe dat",
}
WARNINGS = {
    1: "EIC poplatnika v datove zprave se neshoduje s EIC v certifikatu",
    2: "Chybny format EIC poverujiciho poplatnika",
    4: "Datum a cas uskutecneni trzby je novejsi nez datum a cas prijeti zpravy",
    5: "Datum a cas uskutecneni trzby je vyrazne v minulosti",
    6: "id_jednotky neodpovida formatem pridelenemu c. evidencni jednotky",
    7: "EIC poverujiciho se shoduje s EIC poplatnika",
}

def parse_time(text):
    return datetime.datetime.fromisoformat(text.replace("Z", "+00:00"))


def wire_time(moment):
    return moment.astimezone(PRAGUE).isoformat(timespec="seconds")


def eic_is_whole(eic):
    digits = eic[2:]
    if len(digits) == 8:
        weighted = sum(int(d) * w for d, w in zip(digits[:7], range(8, 1, -1)))
        check = (11 - weighted % 11) % 10
        return int(digits[7]) == check
    if len(digits) == 10:
        number = int(digits)
        return number % 11 == 0 or (int(digits[:9]) % 11 == 10 and digits[9] == "0")
    return len(digits) == 9


class Service:
    path = PATH

    def __init__(self, args):
        self.args = args
        self.mode = args.mode
        self.lock = threading.Lock()
        self.count = 0
        self.schema = etree.XMLSchema(etree.parse(args.schema))
        self.sign_cert = open(args.sign_cert, "rb").read()
        self.other_cert = open(args.other_cert, "rb").read()
        self.not_signing_cert = open(args.not_signing_cert, "rb").read()
        self.taxpayer_cas = [x509.load_pem_x509_certificate(open(f, "rb").read()) for f in args.taxpayer_ca]
        self.earliest = parse_time(args.earliest)

    def now(self):
        return parse_time(self.args.now) if self.args.now else datetime.datetime.now(datetime.timezone.utc)

    # --- checks, in the service's order ---

    def check_certificate(self, der):
        try:
            cert = x509.load_der_x509_certificate(der)
        except ValueError as e:
            raise Rejected(4, "token: " + str(e))
        issuer = cert.issuer.rfc4514_string()
        trusted = False
        for ca in self.taxpayer_cas:
            if ca.subject == cert.issuer:
                try:
                    ca.public_key().verify(cert.signature, cert.tbs_certificate_bytes, padding.PKCS1v15(),
                                           cert.signature_hash_algorithm)
                    trusted = True
                except Exception:
                    raise Rejected(4, "the taxpayer certificate's signature does not verify")
        names = [n.value for n in cert.issuer.get_attributes_for_oid(NameOID.COMMON_NAME)]
        trusted = trusted or any(n in self.args.taxpayer_issuer for n in names)
        if not trusted:
            raise Rejected(4, "untrusted issuer " + issuer)
        now = self.now().astimezone(datetime.timezone.utc).replace(tzinfo=None)
        if not (cert.not_valid_before <= now <= cert.not_valid_after):
            raise Rejected(4, "the taxpayer certificate is not valid now")
        cns = cert.subject.get_attributes_for_oid(NameOID.COMMON_NAME)
        return cns[0].value if cns else ""

    def check(self, body_bytes):
        try:
            body_bytes.decode("utf-8")
            doc = etree.fromstring(body_bytes, PARSER)
        except (UnicodeDecodeError, etree.XMLSyntaxError) as e:
            raise Rejected(2, str(e))
        body = doc.find(f"{{{SOAP}}}Body")
        trzba = body.find(f"{{{EET}}}Trzba") if body is not None else None
        if doc.tag != f"{{{SOAP}}}Envelope" or trzba is None or len(body) != 1:
            raise Rejected(3, "no Envelope/Body/Trzba")
        if not self.schema.validate(etree.ElementTree(copy.deepcopy(trzba))):
            raise Rejected(3, str(self.schema.error_log.last_error))
        header = doc.find(f"{{{SOAP}}}Header")
        security = header.find(f"{{{WSSE}}}Security") if header is not None else None
        if security is None or len(header) != 1:
            raise Rejected(4, "no WS-Security header, or other headers beside it")
        tokens = security.findall(f"{{{WSSE}}}BinarySecurityToken")
        signatures = security.findall(f"{{{DS}}}Signature")
        if len(tokens) != 1 or len(signatures) != 1 or len(security) != 2:
            raise Rejected(4, "not one token and one signature")
        token, signature = tokens[0], signatures[0]
        if token.get("ValueType") != X509V3 or token.get("EncodingType") != B64:
            raise Rejected(4, "the token is not an X509v3 certificate in Base64")
        info = signature.find(f"{{{DS}}}SignedInfo")
        refs = info.findall(f"{{{DS}}}Reference")
        body_id = body.get(f"{{{WSU}}}Id")
        if len(refs) != 1 or body_id is None or refs[0].get("URI") != "#" + body_id:
            raise Rejected(4, "the one reference is not the body")
        algorithms = [info.find(f"{{{DS}}}CanonicalizationMethod").get("Algorithm"),
                      info.find(f"{{{DS}}}SignatureMethod").get("Algorithm"),
                      refs[0].find(f"{{{DS}}}DigestMethod").get("Algorithm")]
        transforms = [t.get("Algorithm") for t in refs[0].findall(f"{{{DS}}}Transforms/{{{DS}}}Transform")]
        if algorithms != [EXC_C14N, RSA_SHA256, SHA256] or transforms != [EXC_C14N]:
            raise Rejected(4, "algorithms " + " ".join(algorithms + transforms))
        cert_der = base64.b64decode("".join(token.text.split()))
        cn = self.check_certificate(cert_der)
        ctx = xmlsec.SignatureContext()
        ctx.key = xmlsec.Key.from_memory(cert_der, xmlsec.constants.KeyDataFormatCertDer, None)
        ctx.register_id(body, "Id", WSU)
        try:
            ctx.verify(signature)
        except xmlsec.Error as e:
            raise Rejected(4, "signature: " + str(e))
        data = trzba.find(f"{{{EET}}}Data")
        if not eic_is_whole(data.get("eic_popl")):
            raise Rejected(6, "EIC " + data.get("eic_popl"))
        if len(body_bytes) > LIMIT:
            raise Rejected(7, f"{len(body_bytes)} bytes")
        return trzba, cn

    def warnings(self, data, cn, received):
        found = []
        if data.get("eic_popl") != cn:
            found.append(1)
        mandating = data.get("eic_poverujiciho")
        if mandating is not None and not re.fullmatch(r"CZ[0-9]{8,10}", mandating):
            found.append(2)
        sold = parse_time(data.get("dat_trzby"))
        if sold > received + datetime.timedelta(hours=2):
            found.append(4)
        if sold < received - datetime.timedelta(days=730) or sold < self.earliest:
            found.append(5)
        unit = data.get("id_jednotky")
        if len(unit) < 2 or unit[-1] not in "1234":
            found.append(6)
        if mandating is not None and mandating == data.get("eic_popl"):
            found.append(7)
        return found

    # --- answers ---

    def accepts(self, action):
        return (action or "").strip() in (ACTION, f'"{ACTION}"')

    def envelope(self, answer, body_id=None):
        return envelope({"eet": EET, "ds": DS, "wsu": WSU, "wsse": WSSE, "soapenv": SOAP}, answer, body_id)

    def sign(self, env, header, body, cert_pem, key_file):
        sign(env, header, body, cert_pem, key_file, "SecurityToken-" + str(uuid.uuid4()))

    def odpoved(self, hlavicka, *children):
        return odpoved(EET, hlavicka, *children)

    def varovani(self, codes):
        out = []
        for code in codes[:10]:
            w = etree.Element(f"{{{EET}}}Varovani", kod_varov=str(code))
            w.text = WARNINGS[code]
            out.append(w)
        return out

    def chyba(self, msg_uuid, code, test, warnings=()):
        c = etree.Element(f"{{{EET}}}Chyba", kod=str(code))
        if test:
            c.set("test", "true")
        c.text = ERRORS.get(code, "Chyba")
        hl = {"dat_odmit": wire_time(self.now())}
        if msg_uuid:
            hl = {"uuid_zpravy": msg_uuid, **hl}
        env, _, _ = self.envelope(self.odpoved(hl, c, *self.varovani(list(warnings))))
        return etree.tostring(env, xml_declaration=True, encoding="UTF-8")

    def confirmation(self, trzba, mode, warnings):
        msg_uuid = trzba.find(f"{{{EET}}}Hlavicka").get("uuid_zpravy")
        if mode == "other-uuid":
            msg_uuid = str(uuid.uuid4())
        production = mode == "prod"
        pok = str(uuid.uuid4()) + ("-03" if production else "-ff")
        potvrzeni = etree.Element(f"{{{EET}}}Potvrzeni", pok=pok)
        if not production:
            potvrzeni.set("test", "true")
        if mode == "warnings":
            warnings = sorted(set(warnings) | {1, 5})
        body_id = "Body-" + str(uuid.uuid4())
        hl = {"uuid_zpravy": msg_uuid, "dat_prij": wire_time(self.now())}
        env, header, body = self.envelope(self.odpoved(hl, potvrzeni, *self.varovani(warnings)), body_id)
        if mode == "unsigned":
            return etree.tostring(env, xml_declaration=True, encoding="UTF-8")
        if mode == "other-org":
            self.sign(env, header, body, self.other_cert, self.args.other_key)
        elif mode == "not-signing":
            self.sign(env, header, body, self.not_signing_cert, self.args.not_signing_key)
        elif mode == "wrapped":
            # The service's signed error answer, moved aside; a forged body with the same Id in its place.
            c = etree.Element(f"{{{EET}}}Chyba", kod="-1", test="true")
            c.text = ERRORS[-1]
            wrap(env, header, body, self.odpoved({"uuid_zpravy": msg_uuid}, c), self.odpoved(hl, potvrzeni),
                 lambda: self.sign(env, header, body, self.sign_cert, self.args.sign_key))
        else:
            self.sign(env, header, body, self.sign_cert, self.args.sign_key)
        return etree.tostring(env, xml_declaration=True, encoding="UTF-8")

    def answer(self, request_bytes):
        """(status, body, delay seconds or None for silence)"""
        with self.lock:
            self.count += 1
            n = self.count
            mode = self.mode
        with open(os.path.join(self.args.out, f"{n}.xml"), "wb") as f:
            f.write(request_bytes)
        fields = ["-"] * 6
        test = mode != "prod"
        try:
            trzba, cn = self.check(request_bytes)
            h = trzba.find(f"{{{EET}}}Hlavicka")
            d = trzba.find(f"{{{EET}}}Data")
            digest = hashlib.sha1("|".join(f"{k}={d.get(k)}" for k in sorted(d.keys())).encode()).hexdigest()[:16]
            fields = [h.get("uuid_zpravy"), h.get("prvni_zaslani"), d.get("porad_cis"), d.get("dat_trzby"),
                      d.get("celk_trzba"), digest]
            warnings = self.warnings(d, cn, self.now())
            if h.get("overeni") in ("true", "1"):
                outcome = "verification"
                result = (200, self.chyba(h.get("uuid_zpravy"), 0, test, warnings), 0)
            else:
                outcome = mode
                result = self.respond(trzba, mode, h.get("uuid_zpravy"), warnings, test)
        except Rejected as r:
            outcome = f"rejected {r.code}: {r}"
            result = (200, self.chyba(None, r.code, test), 0)
        with self.lock, open(os.path.join(self.args.out, "requests.log"), "a") as log:
            log.write(f"{n} {' '.join(fields)} {outcome}\n")
        return result

    def respond(self, trzba, mode, msg_uuid, warnings, test):
        if mode.startswith("error:"):
            return 200, self.chyba(msg_uuid, int(mode[6:]), test), 0
        other = transport_answer(mode, self.args.port_holder[0])
        if other:
            return other
        delay = 0
        if mode.startswith("slow:"):
            delay = int(mode[5:]) / 1000.0
            mode = "ok"
        return 200, self.confirmation(trzba, mode, warnings), delay


def main():
    here = os.path.dirname(os.path.abspath(__file__))
    certs = os.path.join(here, "certs")
    eet2 = os.path.join(certs, "eet2")
    p = argparse.ArgumentParser()
    p.add_argument("--out", required=True)
    p.add_argument("--mode", default="ok")
    p.add_argument("--port", type=int, default=0)
    p.add_argument("--schema", required=True)
    p.add_argument("--now", default="", help="the service's time, e.g. 2026-07-01T09:02:18Z")
    p.add_argument("--earliest", default="2026-07-01T00:00:00+02:00")
    p.add_argument("--taxpayer-ca", action="append", default=[os.path.join(eet2, "taxpayer-ca.pem")])
    p.add_argument("--taxpayer-issuer", action="append", default=[])
    p.add_argument("--tls-cert", default=os.path.join(certs, "server.pem"))
    p.add_argument("--tls-key", default=os.path.join(certs, "server.key"))
    p.add_argument("--sign-cert", default=os.path.join(eet2, "service.pem"))
    p.add_argument("--sign-key", default=os.path.join(eet2, "service.key"))
    p.add_argument("--other-cert", default=os.path.join(eet2, "other-org.pem"))
    p.add_argument("--other-key", default=os.path.join(eet2, "other-org.key"))
    p.add_argument("--not-signing-cert", default=os.path.join(eet2, "not-signing.pem"))
    p.add_argument("--not-signing-key", default=os.path.join(eet2, "not-signing.key"))
    serve(p.parse_args(), Service)


if __name__ == "__main__":
    main()
