#!/usr/bin/env bash
# Makes the loopback server's TLS material in certs/: a test certificate authority (test-ca.pem)
# and a server certificate for 127.0.0.1 and localhost signed by it (server.pem, server.key).
# Tests trust test-ca.pem only, and only in their own process. The authority's private key is
# thrown away, so nothing else can ever be signed by it; rerunning makes a new authority and
# certificate together. Valid from 2000 to 2100, so a machine's odd clock does not matter.
set -euo pipefail
cd "$(dirname "$0")/certs"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
start=20000101000000Z
end=21000101000000Z

mkdir "$work/db"
touch "$work/db/index.txt"
cat > "$work/ca.cnf" <<CNF
[ca]
default_ca = test_ca
[test_ca]
database = $work/db/index.txt
new_certs_dir = $work/db
rand_serial = yes
default_md = sha256
policy = any
unique_subject = no
copy_extensions = none
[any]
organizationName = optional
commonName = supplied
[ca_ext]
basicConstraints = critical,CA:TRUE,pathlen:0
keyUsage = critical,keyCertSign,cRLSign
subjectKeyIdentifier = hash
[server_ext]
basicConstraints = critical,CA:FALSE
keyUsage = critical,digitalSignature,keyEncipherment
extendedKeyUsage = serverAuth
subjectAltName = IP:127.0.0.1,DNS:localhost
authorityKeyIdentifier = keyid
CNF

openssl req -new -newkey rsa:2048 -nodes -keyout "$work/ca.key" -out "$work/ca.csr" \
  -subj "/O=Panorama tests/CN=Panorama loopback test CA" 2>/dev/null
openssl ca -batch -config "$work/ca.cnf" -selfsign -keyfile "$work/ca.key" -in "$work/ca.csr" \
  -startdate "$start" -enddate "$end" -extensions ca_ext -notext -out test-ca.pem 2>/dev/null

openssl req -new -newkey rsa:2048 -nodes -keyout server.key -out "$work/server.csr" \
  -subj "/O=Panorama tests/CN=127.0.0.1" 2>/dev/null
openssl ca -batch -config "$work/ca.cnf" -cert test-ca.pem -keyfile "$work/ca.key" \
  -in "$work/server.csr" -startdate "$start" -enddate "$end" -extensions server_ext -notext \
  -out server.pem 2>/dev/null
chmod 644 server.key
openssl verify -CAfile test-ca.pem server.pem
