#!/bin/sh
# Regenerates the test-only EET certificates of this directory (run once; the results are committed).
set -eu
cd "$(dirname "$0")"
days=36500
ext() { printf '%s\n' "$@" > ext.cnf; }
openssl req -x509 -newkey rsa:2048 -nodes -keyout root.key -out root.pem -days $days -subj "/C=CZ/O=Valmorka test/CN=Valmorka Test EET Root" \
  -addext basicConstraints=critical,CA:TRUE -addext keyUsage=critical,keyCertSign,cRLSign
openssl req -newkey rsa:2048 -nodes -keyout intermediate.key -out intermediate.csr -subj "/C=CZ/O=Valmorka test/CN=Valmorka Test EET Signing CA"
ext "basicConstraints=critical,CA:TRUE,pathlen:0" "keyUsage=critical,keyCertSign,cRLSign"
openssl x509 -req -in intermediate.csr -CA root.pem -CAkey root.key -set_serial 2 -days $days -extfile ext.cnf -out intermediate.pem
# The service's signer names the tax administration as the real one does; another holder of the same CA
# and a certificate of the service not meant for signing must not pass for it.
service="/C=CZ/O=Česká republika - Generální finanční ředitelství/CN=Valmorka Test EET Service"
openssl req -newkey rsa:2048 -nodes -keyout service.key -out service.csr -utf8 -subj "$service"
ext "basicConstraints=CA:FALSE" "keyUsage=critical,digitalSignature,nonRepudiation"
openssl x509 -req -in service.csr -CA intermediate.pem -CAkey intermediate.key -set_serial 3 -days $days -extfile ext.cnf -out service.pem
openssl req -newkey rsa:2048 -nodes -keyout other-holder.key -out other-holder.csr -utf8 -subj "/C=CZ/O=Jiná firma s.r.o./CN=Valmorka Test EET Service"
openssl x509 -req -in other-holder.csr -CA intermediate.pem -CAkey intermediate.key -set_serial 4 -days $days -extfile ext.cnf -out other-holder.pem
openssl req -newkey rsa:2048 -nodes -keyout not-signing.key -out not-signing.csr -utf8 -subj "$service"
ext "basicConstraints=CA:FALSE" "keyUsage=critical,keyEncipherment"
openssl x509 -req -in not-signing.csr -CA intermediate.pem -CAkey intermediate.key -set_serial 5 -days $days -extfile ext.cnf -out not-signing.pem
openssl req -x509 -newkey rsa:2048 -nodes -keyout rogue.key -out rogue.pem -days $days -utf8 -subj "$service"
openssl req -x509 -newkey rsa:2048 -nodes -keyout taxpayer-ca.key -out taxpayer-ca.pem -days $days -subj "/DC=CZ/CN=Valmorka Test Taxpayer CA" \
  -addext basicConstraints=critical,CA:TRUE -addext keyUsage=critical,keyCertSign,cRLSign
openssl req -newkey rsa:2048 -nodes -keyout taxpayer.key -out taxpayer.csr -subj "/DC=CZ/CN=CZ1212121218/description=fyzicka osoba"
ext "basicConstraints=CA:FALSE" "keyUsage=critical,digitalSignature,nonRepudiation"
openssl x509 -req -in taxpayer.csr -CA taxpayer-ca.pem -CAkey taxpayer-ca.key -set_serial 0x0a0b0c -days $days -extfile ext.cnf -out taxpayer.pem
# As the EET portal issued them: 3DES/SHA-1; and once more with RC2-40 certificates, which only
# OpenSSL's legacy provider reads.
openssl pkcs12 -export -inkey taxpayer.key -in taxpayer.pem -certfile taxpayer-ca.pem -passout pass:eet \
  -keypbe PBE-SHA1-3DES -certpbe PBE-SHA1-3DES -macalg sha1 -out taxpayer.p12
openssl pkcs12 -export -legacy -inkey taxpayer.key -in taxpayer.pem -certfile taxpayer-ca.pem -passout pass:eet -out taxpayer-legacy.p12
openssl x509 -in root.pem -outform der -out root.der
openssl x509 -in intermediate.pem -outform der -out intermediate.der
rm -f ./*.csr ext.cnf root.key intermediate.key taxpayer-ca.key taxpayer.key root.srl intermediate.srl taxpayer-ca.srl
