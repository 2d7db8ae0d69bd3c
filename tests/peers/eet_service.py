#!/usr/bin/python3
"""A fake EET service (schema v3) over HTTPS on loopback, for the EET client's tests.

It checks each request as the real service does: SOAP action, schema, the WS-Security signature of
the body with the taxpayer's certificate from the security token, the PKP over the sent data with
that certificate's key, the BKP from the PKP. A request that fails a check gets the service's error
answer (Chyba with its code). A good request is answered as the current mode says:

  ok              signed confirmation with a FIK, test="true"
  ok-notest       the same without the test flag
  warnings        a signed confirmation with two warnings
  error:N         Chyba with code N (unsigned, as the service sends errors)
  other-uuid      a signed confirmation for another uuid_zpravy
  other-bkp       a signed confirmation for another BKP
  unsigned        a confirmation without a signature
  bad-signature   a confirmation whose FIK was changed after signing
  untrusted       a confirmation signed with a certificate that chains to nothing trusted
  other-holder    a confirmation signed by another holder's certificate of the trusted CA
  not-signing     a confirmation signed with the service's name by a certificate not meant for signing
  long-fik        a signed confirmation whose FIK is 3,000 characters with line breaks
  noisy-error     Chyba 8 whose text breaks its lines and runs to 3,000 characters
  wrapped         the signed body (an error) hidden in the header, a forged unsigned body with a FIK
  fault           HTTP 500 with a SOAP fault
  status:N        HTTP status N with a short text
  not-xml         HTTP 200 with a body that is not XML
  dtd             HTTP 200 with a document type declaration and an external entity
  silent          no answer at all
  drip            an answer that never ends: one byte a second
  slow:MS         the confirmation after MS milliseconds

A request in verification mode (overeni="true") that passes the checks gets Chyba code 0. POST
/_/mode with a mode name changes the mode. Every request is kept in --out: N.xml, and one line per
request in requests.log: "N uuid prvni_zaslani porad_cis celk_trzba outcome". Each answer carries
X-Peer-Time (milliseconds the service spent on it). --port N listens on that port. Prints "PORT <n>" once it listens."""
import argparse
import base64
import copy
import hashlib
import os
import sys
import threading
import time
import uuid

import xmlsec
from cryptography.hazmat.primitives import hashes
from cryptography.hazmat.primitives.asymmetric import padding
from cryptography.x509 import load_der_x509_certificate
from lxml import etree
sys.dont_write_bytecode = True  # nothing written beside the sources
from soap_peer import DS, PARSER, SOAP, WSSE, WSU, Rejected, envelope, odpoved, serve, sign, transport_answer, wrap  # noqa: E402,E501

EET = "http://fs.mfcr.cz/eet/schema/v3"
ACTION = '"http://fs.mfcr.cz/eet/OdeslaniTrzby"'
PATH = "/eet/services/EETServiceSOAP/v3"

ERRORS = {
    0: "Datovou zpravu evidovane trzby v overovacim modu se podarilo zpracovat",
    2: "Kodovani XML neni platne",
    3: "XML zprava nevyhovela kontrole XML schematu",
    4: "Neplatny podpis SOAP zpravy",
    5: "Neplatny kontrolni bezpecnostni kod poplatnika (BKP)",
    8: "Datova zprava evidovane trzby nebyla zpracovana kvuli technicke chybe nebo chybe dat",
    -1: "Docasna technicka chyba zpracovani - odeslete prosim datovou zpravu pozdeji",
}

def now_text():
    return time.strftime("%Y-%m-%dT%H:%M:%S+01:00")


def grouped_sha1(data):
    h = hashlib.sha1(data).hexdigest().upper()
    return "-".join(h[i:i + 8] for i in range(0, 40, 8))


class Service:
    path = PATH

    def __init__(self, args):
        self.args = args
        self.mode = args.mode
        self.lock = threading.Lock()
        self.count = 0
        self.schema = etree.XMLSchema(etree.parse(args.schema))
        self.sign_cert = open(args.sign_cert, "rb").read()
        self.rogue_cert = open(args.rogue_cert, "rb").read()
        self.other_cert = open(args.other_cert, "rb").read()
        self.not_signing_cert = open(args.not_signing_cert, "rb").read()

    # --- checks ---

    def check(self, body_bytes):
        try:
            doc = etree.fromstring(body_bytes, PARSER)
        except etree.XMLSyntaxError as e:
            raise Rejected(2, str(e))
        body = doc.find(f"{{{SOAP}}}Body")
        trzba = body.find(f"{{{EET}}}Trzba") if body is not None else None
        if doc.tag != f"{{{SOAP}}}Envelope" or trzba is None:
            raise Rejected(3, "no Envelope/Body/Trzba")
        if not self.schema.validate(etree.ElementTree(copy.deepcopy(trzba))):
            raise Rejected(3, str(self.schema.error_log.last_error))
        token = doc.find(f".//{{{WSSE}}}BinarySecurityToken")
        signature = doc.find(f"{{{SOAP}}}Header/{{{WSSE}}}Security/{{{DS}}}Signature")
        if token is None or signature is None:
            raise Rejected(4, "no token or signature")
        cert_der = base64.b64decode(token.text)
        refs = signature.findall(f"{{{DS}}}SignedInfo/{{{DS}}}Reference")
        body_id = body.get(f"{{{WSU}}}Id")
        if len(refs) != 1 or refs[0].get("URI") != "#" + str(body_id):
            raise Rejected(4, "the reference is not the body")
        ctx = xmlsec.SignatureContext()
        ctx.key = xmlsec.Key.from_memory(cert_der, xmlsec.constants.KeyDataFormatCertDer, None)
        ctx.register_id(body, "Id", WSU)
        try:
            ctx.verify(signature)
        except xmlsec.Error as e:
            raise Rejected(4, "signature: " + str(e))
        data = trzba.find(f"{{{EET}}}Data")
        pkp = trzba.find(f"{{{EET}}}KontrolniKody/{{{EET}}}pkp").text
        bkp = trzba.find(f"{{{EET}}}KontrolniKody/{{{EET}}}bkp").text
        plain = "|".join(data.get(k) for k in ("dic_popl", "id_provoz", "id_pokl", "porad_cis", "dat_trzby",
                                                "celk_trzba"))
        key = load_der_x509_certificate(cert_der).public_key()
        try:
            key.verify(base64.b64decode(pkp), plain.encode("utf-8"), padding.PKCS1v15(), hashes.SHA256())
        except Exception:
            raise Rejected(8, "PKP does not verify over " + plain)
        if grouped_sha1(base64.b64decode(pkp)) != bkp:
            raise Rejected(5, "BKP is not the SHA-1 of the PKP")
        return trzba

    # --- answers ---

    def accepts(self, action):
        return action == ACTION

    def envelope(self, answer, body_id="Body-1"):
        return envelope({"soapenv": SOAP, "eet": EET, "wsu": WSU, "wsse": WSSE}, answer, body_id)

    def sign(self, env, header, body, cert_pem, key_file):
        sign(env, header, body, cert_pem, key_file, "SecurityToken-1")

    def odpoved(self, hlavicka, *children):
        return odpoved(EET, hlavicka, *children)

    def chyba(self, msg_uuid, code):
        c = etree.Element(f"{{{EET}}}Chyba", kod=str(code), test="true")
        c.text = ERRORS.get(code, "Chyba")
        hl = {"dat_odmit": now_text()}
        if msg_uuid:
            hl = {"uuid_zpravy": msg_uuid, **hl}
        env, _, _ = self.envelope(self.odpoved(hl, c), body_id=None)
        return etree.tostring(env, xml_declaration=True, encoding="UTF-8")

    def confirmation(self, trzba, mode):
        h = trzba.find(f"{{{EET}}}Hlavicka")
        msg_uuid = h.get("uuid_zpravy")
        bkp = trzba.find(f"{{{EET}}}KontrolniKody/{{{EET}}}bkp").text
        if mode == "other-uuid":
            msg_uuid = str(uuid.uuid4())
        if mode == "other-bkp":
            bkp = "0" * 8 + "-" + "1" * 8 + "-" + "2" * 8 + "-" + "3" * 8 + "-" + "4" * 8
        fik = str(uuid.uuid4()) + "-ff"
        if mode == "long-fik":
            fik = ("0123456789\r\n" * 250)[:3000]
        potvrzeni = etree.Element(f"{{{EET}}}Potvrzeni", fik=fik)
        if mode != "ok-notest":
            potvrzeni.set("test", "true")
        children = [potvrzeni]
        if mode == "warnings":
            for code, text in ((1, "DIC poplatnika v datove zprave se neshoduje s DIC v certifikatu"),
                               (5, "Datum a cas prijeti trzby je vyrazne v minulosti")):
                w = etree.Element(f"{{{EET}}}Varovani", kod_varov=str(code))
                w.text = text
                children.append(w)
        env, header, body = self.envelope(
            self.odpoved({"uuid_zpravy": msg_uuid, "bkp": bkp, "dat_prij": now_text()}, *children))
        if mode == "unsigned":
            return etree.tostring(env, xml_declaration=True, encoding="UTF-8")
        if mode == "untrusted":
            self.sign(env, header, body, self.rogue_cert, self.args.rogue_key)
        elif mode == "other-holder":
            self.sign(env, header, body, self.other_cert, self.args.other_key)
        elif mode == "not-signing":
            self.sign(env, header, body, self.not_signing_cert, self.args.not_signing_key)
        elif mode == "wrapped":
            # The service's signed error answer, moved aside; a forged body with the same Id in its place.
            c = etree.Element(f"{{{EET}}}Chyba", kod="-1", test="true")
            c.text = ERRORS[-1]
            wrap(env, header, body, self.odpoved({"uuid_zpravy": msg_uuid}, c),
                 self.odpoved({"uuid_zpravy": msg_uuid, "bkp": bkp}, potvrzeni),
                 lambda: self.sign(env, header, body, self.sign_cert, self.args.sign_key))
        else:
            self.sign(env, header, body, self.sign_cert, self.args.sign_key)
            if mode == "bad-signature":
                body.find(f"{{{EET}}}Odpoved/{{{EET}}}Potvrzeni").set("fik", str(uuid.uuid4()) + "-00")
        return etree.tostring(env, xml_declaration=True, encoding="UTF-8")

    def answer(self, request_bytes):
        """(status, body, delay seconds or None for silence)"""
        with self.lock:
            self.count += 1
            n = self.count
            mode = self.mode
        with open(os.path.join(self.args.out, f"{n}.xml"), "wb") as f:
            f.write(request_bytes)
        outcome, msg_uuid, first, porad, celk = "ok", "-", "-", "-", "-"
        try:
            trzba = self.check(request_bytes)
            h = trzba.find(f"{{{EET}}}Hlavicka")
            d = trzba.find(f"{{{EET}}}Data")
            msg_uuid, first = h.get("uuid_zpravy"), h.get("prvni_zaslani")
            porad, celk = d.get("porad_cis"), d.get("celk_trzba")
            if h.get("overeni") == "true":
                outcome = "verification"
                result = (200, self.chyba(msg_uuid, 0), 0)
            else:
                outcome = mode
                result = self.respond(trzba, mode, msg_uuid)
        except Rejected as r:
            outcome = f"rejected {r.code}: {r}"
            result = (200, self.chyba(None, r.code), 0)
        with self.lock, open(os.path.join(self.args.out, "requests.log"), "a") as log:
            log.write(f"{n} {msg_uuid} {first} {porad} {celk} {outcome}\n")
        return result

    def respond(self, trzba, mode, msg_uuid):
        if mode.startswith("error:"):
            return 200, self.chyba(msg_uuid, int(mode[6:])), 0
        if mode == "noisy-error":
            answer = self.chyba(msg_uuid, 8).replace(ERRORS[8].encode(), b"Chyba\r\n\tdruhy radek " + b"x" * 3000)
            return 200, answer, 0
        other = transport_answer(mode, self.args.port_holder[0])
        if other:
            return other
        delay = 0
        if mode.startswith("slow:"):
            delay = int(mode[5:]) / 1000.0
            mode = "ok"
        return 200, self.confirmation(trzba, mode), delay


def main():
    here = os.path.dirname(os.path.abspath(__file__))
    certs = os.path.join(here, "certs")
    p = argparse.ArgumentParser()
    p.add_argument("--out", required=True)
    p.add_argument("--mode", default="ok")
    p.add_argument("--port", type=int, default=0)
    p.add_argument("--schema", required=True)
    p.add_argument("--tls-cert", default=os.path.join(certs, "server.pem"))
    p.add_argument("--tls-key", default=os.path.join(certs, "server.key"))
    p.add_argument("--sign-cert", default=os.path.join(certs, "eet", "service.pem"))
    p.add_argument("--sign-key", default=os.path.join(certs, "eet", "service.key"))
    p.add_argument("--rogue-cert", default=os.path.join(certs, "eet", "rogue.pem"))
    p.add_argument("--other-cert", default=os.path.join(certs, "eet", "other-holder.pem"))
    p.add_argument("--other-key", default=os.path.join(certs, "eet", "other-holder.key"))
    p.add_argument("--not-signing-cert", default=os.path.join(certs, "eet", "not-signing.pem"))
    p.add_argument("--not-signing-key", default=os.path.join(certs, "eet", "not-signing.key"))
    p.add_argument("--rogue-key", default=os.path.join(certs, "eet", "rogue.key"))
    serve(p.parse_args(), Service)


if __name__ == "__main__":
    main()
