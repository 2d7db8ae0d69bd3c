"""What the two fake EET services share: the WS-Security signature of an answer, the answers that are not
the service's own (faults, statuses, broken XML, silence), the HTTPS handler and its control paths.

A service object given to `serve` has `mode` (the current one), `path` (its endpoint), `accepts(action)`
(the SOAPAction header it takes), `answer(body)` -> (status, bytes, delay: seconds, None for silence or
"drip" for an endless answer) and `args.out` (where a fetched external entity is noted)."""
import base64
import http.server
import os
import ssl
import sys
import time
import uuid

import xmlsec
from lxml import etree
sys.dont_write_bytecode = True  # nothing written beside the sources
from peer_common import Server, exit_with_parent  # noqa: E402

SOAP = "http://schemas.xmlsoap.org/soap/envelope/"
WSSE = "http://docs.oasis-open.org/wss/2004/01/oasis-200401-wss-wssecurity-secext-1.0.xsd"
WSU = "http://docs.oasis-open.org/wss/2004/01/oasis-200401-wss-wssecurity-utility-1.0.xsd"
DS = "http://www.w3.org/2000/09/xmldsig#"
B64 = "http://docs.oasis-open.org/wss/2004/01/oasis-200401-wss-soap-message-security-1.0#Base64Binary"
X509V3 = "http://docs.oasis-open.org/wss/2004/01/oasis-200401-wss-x509-token-profile-1.0#X509v3"

PARSER = etree.XMLParser(resolve_entities=False, no_network=True, load_dtd=False)


class Rejected(Exception):
    def __init__(self, code, reason):
        super().__init__(reason)
        self.code = code


def odpoved(ns, hlavicka, *children):
    o = etree.Element(f"{{{ns}}}Odpoved")
    h = etree.SubElement(o, f"{{{ns}}}Hlavicka")
    for k, v in hlavicka.items():
        h.set(k, v)
    for c in children:
        o.append(c)
    return o


def envelope(nsmap, answer, body_id=None):
    env = etree.Element(f"{{{SOAP}}}Envelope", nsmap=nsmap)
    header = etree.SubElement(env, f"{{{SOAP}}}Header")
    body = etree.SubElement(env, f"{{{SOAP}}}Body")
    if body_id:
        body.set(f"{{{WSU}}}Id", body_id)
    body.append(answer)
    return env, header, body


def sign(env, header, body, cert_pem, key_file, token_id):
    """The body signed as the service signs it: token in the Security header, exclusive C14N, RSA-SHA256."""
    security = etree.SubElement(header, f"{{{WSSE}}}Security")
    security.set(f"{{{SOAP}}}mustUnderstand", "1")
    token = etree.SubElement(security, f"{{{WSSE}}}BinarySecurityToken")
    token.set(f"{{{WSU}}}Id", token_id)
    token.set("EncodingType", B64)
    token.set("ValueType", X509V3)
    token.text = base64.b64encode(ssl.PEM_cert_to_DER_cert(cert_pem.decode())).decode()
    sig = xmlsec.template.create(env, xmlsec.constants.TransformExclC14N, xmlsec.constants.TransformRsaSha256)
    security.append(sig)
    ref = xmlsec.template.add_reference(sig, xmlsec.constants.TransformSha256, uri="#" + body.get(f"{{{WSU}}}Id"))
    xmlsec.template.add_transform(ref, xmlsec.constants.TransformExclC14N)
    key_info = xmlsec.template.ensure_key_info(sig)
    str_node = etree.SubElement(key_info, f"{{{WSSE}}}SecurityTokenReference")
    link = etree.SubElement(str_node, f"{{{WSSE}}}Reference")
    link.set("URI", "#" + token_id)
    link.set("ValueType", X509V3)
    ctx = xmlsec.SignatureContext()
    ctx.key = xmlsec.Key.from_file(key_file, xmlsec.constants.KeyDataFormatPem)
    ctx.register_id(body, "Id", WSU)
    ctx.sign(sig)


def wrap(env, header, body, signed_answer, forged_answer, sign_body):
    """The signed body (holding `signed_answer`) moved into the header; an unsigned body with the same Id
    and `forged_answer` in its place."""
    body_id = body.get(f"{{{WSU}}}Id")
    body.remove(body[0])
    body.append(signed_answer)
    sign_body()
    hidden = etree.SubElement(header.find(f"{{{WSSE}}}Security"), f"{{{WSSE}}}Wrapper")
    env.remove(body)
    hidden.append(body)
    forged = etree.SubElement(env, f"{{{SOAP}}}Body")
    forged.set(f"{{{WSU}}}Id", body_id)
    forged.append(forged_answer)


def fault(code, text):
    return (f'<?xml version="1.0"?><s:Envelope xmlns:s="{SOAP}"><s:Body><s:Fault><faultcode>s:{code}'
            f"</faultcode><faultstring>{text}</faultstring></s:Fault></s:Body></s:Envelope>").encode()


def transport_answer(mode, port):
    """(status, body, delay) of the modes that are no answer of the service's own; None for the others."""
    if mode == "fault":
        return 500, fault("Server", "Chyba zpracovani pozadavku na serveru"), 0
    if mode.startswith("status:"):
        return int(mode[7:]), b"Service Unavailable", 0
    if mode == "not-xml":
        return 200, b"<html><body>Service Unavailable</html", 0
    if mode == "dtd":
        doc = (f'<?xml version="1.0"?><!DOCTYPE e [<!ENTITY x SYSTEM "http://127.0.0.1:{port}/_/leak">]>'
               f'<s:Envelope xmlns:s="{SOAP}"><s:Body>&x;</s:Body></s:Envelope>')
        return 200, doc.encode(), 0
    if mode == "silent":
        return None, b"", None
    if mode == "drip":
        return 200, b"", "drip"
    return None


class Handler(http.server.BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"

    def log_message(self, format, *args):
        pass

    def _body(self):
        return self.rfile.read(int(self.headers.get("Content-Length") or 0))

    def _send(self, status, body, content_type, peer_ms):
        self.send_response(status)
        self.send_header("Content-Type", content_type)
        self.send_header("Content-Length", str(len(body)))
        self.send_header("X-Peer-Time", f"{peer_ms:.3f}")
        self.send_header("X-Global-Transaction-Id", uuid.uuid4().hex[:24])
        self.end_headers()
        self.wfile.write(body)

    def do_POST(self):
        started = time.perf_counter()
        service = self.server.service
        body = self._body()
        if self.path == "/_/mode":
            service.mode = body.decode().strip()
            self._send(200, b"ok", "text/plain", 0)
            return
        if self.path == "/_/leak":
            self._send(200, b"leaked", "text/plain", 0)
            return
        if self.path != service.path:
            self._send(404, b"", "text/plain", 0)
            return
        if not service.accepts(self.headers.get("SOAPAction")) or not (
                self.headers.get("Content-Type") or "").startswith("text/xml"):
            self._send(500, fault("Client", "Neplatna SOAPAction nebo Content-Type"), "text/xml; charset=utf-8", 0)
            return
        status, answer, delay = service.answer(body)
        if delay is None:
            time.sleep(3600)
            return
        if delay == "drip":
            self.send_response(200)
            self.send_header("Content-Type", "text/xml; charset=utf-8")
            self.send_header("Content-Length", "1000000")
            self.end_headers()
            try:
                while True:
                    self.wfile.write(b" ")
                    self.wfile.flush()
                    time.sleep(1)
            except (OSError, ssl.SSLError):
                return  # the client gave up
        peer_ms = (time.perf_counter() - started) * 1000
        if delay:
            time.sleep(delay)
        self._send(status, answer, "text/xml; charset=utf-8", peer_ms)

    def do_GET(self):
        if self.path == "/_/leak":
            with open(os.path.join(self.server.service.args.out, "leaked"), "w") as f:
                f.write("yes\n")
        self._send(404, b"", "text/plain", 0)


def serve(args, make_service):
    """Listens on loopback HTTPS (args.port, 0 for a free one), prints "PORT <n>" and serves."""
    exit_with_parent()
    args.port_holder = [0]
    server = Server(("127.0.0.1", args.port), Handler)
    server.service = make_service(args)
    server.tls = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
    server.tls.load_cert_chain(args.tls_cert, args.tls_key)
    args.port_holder[0] = server.server_address[1]
    print(f"PORT {server.server_address[1]}", flush=True)
    try:
        server.serve_forever()
    except KeyboardInterrupt:
        sys.exit(0)
