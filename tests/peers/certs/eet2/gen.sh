#!/bin/sh
# Regenerates the test-only EET 2.0 certificates of this directory (run once; the results are committed).
set -eu
cd "$(dirname "$0")"
days=36500
ext() { printf '%s\n' "$@" > ext.cnf; }
# In place of I.CA Root CA/RSA 05/2022 and I.CA Public CA/RSA 06/2022, which issue the tax
# administration's signing certificate.
openssl req -x509 -newkey rsa:2048 -nodes -keyout root.key -out root.pem -days $days \
  -subj "/C=CZ/O=Valmorka test/CN=Valmorka Test Public Root" \
  -addext basicConstraints=critical,CA:TRUE -addext keyUsage=critical,keyCertSign,cRLSign
openssl req -newkey rsa:2048 -nodes -keyout public-ca.key -out public-ca.csr \
  -subj "/C=CZ/O=Valmorka test/CN=Valmorka Test Public CA"
ext "basicConstraints=critical,CA:TRUE,pathlen:0" "keyUsage=critical,keyCertSign,cRLSign"
openssl x509 -req -in public-ca.csr -CA root.pem -CAkey root.key -set_serial 2 -days $days -extfile ext.cnf -out public-ca.pem
# The service's signer, and a customer of the same public CA that is not the tax administration.
ext "basicConstraints=CA:FALSE" "keyUsage=critical,digitalSignature,nonRepudiation,keyEncipherment"
openssl req -newkey rsa:2048 -nodes -keyout service.key -out service.csr -utf8 \
  -subj "/CN=Valmorka test - EET 2.0/C=CZ/O=Generální finanční ředitelství/organizationIdentifier=NTRCZ-72080043"
openssl x509 -req -in service.csr -CA public-ca.pem -CAkey public-ca.key -set_serial 3 -days $days -extfile ext.cnf -out service.pem
openssl req -newkey rsa:2048 -nodes -keyout not-signing.key -out not-signing.csr -utf8 \
  -subj "/CN=Valmorka test - EET 2.0/C=CZ/O=Generální finanční ředitelství/organizationIdentifier=NTRCZ-72080043"
ext "basicConstraints=CA:FALSE" "keyUsage=critical,keyEncipherment"
openssl x509 -req -in not-signing.csr -CA public-ca.pem -CAkey public-ca.key -set_serial 5 -days $days -extfile ext.cnf -out not-signing.pem
ext "basicConstraints=CA:FALSE" "keyUsage=critical,digitalSignature,nonRepudiation,keyEncipherment"
openssl req -newkey rsa:2048 -nodes -keyout other-org.key -out other-org.csr -utf8 \
  -subj "/CN=Valmorka test - EET 2.0/C=CZ/O=Jiná firma s.r.o."
openssl x509 -req -in other-org.csr -CA public-ca.pem -CAkey public-ca.key -set_serial 4 -days $days -extfile ext.cnf -out other-org.pem
# The taxpayer's register certificate, as CA EET issues it: CN = EIČ, PKCS#12 with 3DES.
openssl req -x509 -newkey rsa:2048 -nodes -keyout taxpayer-ca.key -out taxpayer-ca.pem -days $days \
  -subj "/CN=Valmorka Test EETv2 SubCA/O=Valmorka test/C=CZ" \
  -addext basicConstraints=critical,CA:TRUE -addext keyUsage=critical,keyCertSign,cRLSign
openssl req -newkey rsa:2048 -nodes -keyout taxpayer.key -out taxpayer.csr \
  -subj "/description=pravnicka osoba/CN=CZ00000019/C=CZ"
ext "basicConstraints=CA:FALSE" "keyUsage=critical,digitalSignature,nonRepudiation"
openssl x509 -req -in taxpayer.csr -CA taxpayer-ca.pem -CAkey taxpayer-ca.key -set_serial 0x0b0c0d -days $days -extfile ext.cnf -out taxpayer.pem
openssl pkcs12 -export -inkey taxpayer.key -in taxpayer.pem -certfile taxpayer-ca.pem -passout pass:eet \
  -keypbe PBE-SHA1-3DES -certpbe PBE-SHA1-3DES -macalg sha1 -out taxpayer.p12
# A certificate so large that no message signed with it stays within the service's 12 kB.
{ printf 'basicConstraints=CA:FALSE\nkeyUsage=critical,digitalSignature,nonRepudiation\nsubjectAltName='
  i=0; while [ $i -lt 300 ]; do printf 'DNS:pokladna-%03d.valmorka.invalid,' $i; i=$((i+1)); done
  printf 'DNS:end.valmorka.invalid\n'; } > ext.cnf
openssl req -newkey rsa:2048 -nodes -keyout big.key -out big.csr -subj "/CN=CZ00000019/C=CZ"
openssl x509 -req -in big.csr -CA taxpayer-ca.pem -CAkey taxpayer-ca.key -set_serial 0x0b0c0e -days $days -extfile ext.cnf -out big.pem
openssl pkcs12 -export -inkey big.key -in big.pem -passout pass:eet -keypbe PBE-SHA1-3DES -certpbe PBE-SHA1-3DES \
  -macalg sha1 -out taxpayer-big.p12
rm -f big.key big.pem
# A register certificate with an EC key, which EET does not take.
openssl req -x509 -newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes -keyout ec.key -out ec.pem -days $days -subj "/CN=CZ00000019/C=CZ"
openssl pkcs12 -export -inkey ec.key -in ec.pem -passout pass:eet -keypbe PBE-SHA1-3DES -certpbe PBE-SHA1-3DES \
  -macalg sha1 -out taxpayer-ec.p12
rm -f ec.key ec.pem
rm -f ./*.csr ext.cnf root.key public-ca.key taxpayer-ca.key taxpayer.key ./*.srl
