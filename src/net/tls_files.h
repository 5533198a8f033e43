// SPDX-License-Identifier: GPL-2.0-or-later
// The certificate and key a listener serves HTTPS and WSS with (--tls-cert, --tls-key), and what a
// connection over TLS says when the other side's certificate does not hold.
#pragma once

#include <string>

struct TlsFiles {
  std::string certificatePath;  // PEM, the server's certificate then its chain, as ACME clients
                                // write it (fullchain.pem)
  std::string keyPath;          // PEM, its private key
  bool Given() const { return !certificatePath.empty(); }
  bool operator==(const TlsFiles&) const = default;
};

// Why the files cannot serve, in one line naming the file; empty when they can. A key that others
// than its owner and group may read is refused: whoever reads it can pass for the server.
std::string CheckTlsFiles(const TlsFiles& files);

// The line for the certificate of the server at `host` and `port` that did not verify, from
// OpenSSL's verification result `x509Error`: an unknown authority, another name, expired.
std::string CertificateRefusal(const std::string& host, int port, long x509Error);
