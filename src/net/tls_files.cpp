// SPDX-License-Identifier: GPL-2.0-or-later
#include "net/tls_files.h"

#include <openssl/pem.h>
#include <openssl/ssl.h>
#include <openssl/x509_vfy.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstring>
#include <memory>

namespace {

using SslContext = std::unique_ptr<SSL_CTX, decltype(&SSL_CTX_free)>;

// Says why a path cannot be used, or nothing when it is a regular file. stat follows symbolic
// links, so a link to a regular file passes; the contents are left to the OpenSSL calls in
// CheckTlsFiles.
std::string Readable(const std::string& path, const char* what) {
  struct stat status {};
  if (stat(path.c_str(), &status) != 0)
    return std::string("cannot read the ") + what + " " + path + ": " + std::strerror(errno);
  if (!S_ISREG(status.st_mode)) return std::string("the ") + what + " " + path + " is not a file";
  return {};
}

}  // namespace

std::string CheckTlsFiles(const TlsFiles& files) {
  for (const auto& [path, what] :
       {std::pair{files.certificatePath, "certificate"}, std::pair{files.keyPath, "key"}})
    if (auto why = Readable(path, what); !why.empty()) return why;
  struct stat keyStatus {};
  stat(files.keyPath.c_str(), &keyStatus);
  // Only the bits for others count: mode 0640 passes, 0644 is refused.
  if (keyStatus.st_mode & (S_IROTH | S_IWOTH))
    return "the key " + files.keyPath + " may be read by anyone: chmod o-rw " + files.keyPath;
  const SslContext context(SSL_CTX_new(TLS_server_method()), &SSL_CTX_free);
  if (!context) return "the TLS library could not start";
  // Loaded before the key, because the key is matched below against the certificate this context
  // already holds.
  if (SSL_CTX_use_certificate_chain_file(context.get(), files.certificatePath.c_str()) != 1)
    return "the certificate " + files.certificatePath + " is not a PEM certificate (and chain)";
  std::unique_ptr<BIO, decltype(&BIO_free)> in(BIO_new_file(files.keyPath.c_str(), "r"), &BIO_free);
  // A key behind a passphrase cannot be served by a service that starts by itself.
  const auto noPassphrase = [](char*, int, int, void*) { return 0; };
  // The callback's zero length makes an encrypted key fail to load; without a callback OpenSSL
  // would prompt on the terminal. A file that could not be opened also ends as a null key, and so
  // gets the same message.
  std::unique_ptr<EVP_PKEY, decltype(&EVP_PKEY_free)> key(
      in ? PEM_read_bio_PrivateKey(in.get(), nullptr, noPassphrase, nullptr) : nullptr,
      &EVP_PKEY_free);
  if (!key) return "the key " + files.keyPath + " is not a PEM private key without a passphrase";
  if (SSL_CTX_use_PrivateKey(context.get(), key.get()) != 1 ||
      SSL_CTX_check_private_key(context.get()) != 1)
    return "the key " + files.keyPath + " is not the key of the certificate " +
           files.certificatePath;
  return {};
}

std::string CertificateRefusal(const std::string& host, int port, long x509Error) {
  // A colon can only be part of an IPv6 literal here, which needs brackets to keep the port apart:
  // "::1" with 443 becomes "[::1]:443".
  const bool ipv6 = host.find(':') != std::string::npos;
  const std::string certificate =
      "the certificate of " + (ipv6 ? "[" + host + "]" : host) + ":" + std::to_string(port);
  switch (x509Error) {
    case X509_V_ERR_CERT_HAS_EXPIRED:
      return certificate + " has expired";
    case X509_V_ERR_CERT_NOT_YET_VALID:
      return certificate + " is not valid yet (is this machine's clock right?)";
    case X509_V_ERR_HOSTNAME_MISMATCH:
    case X509_V_ERR_IP_ADDRESS_MISMATCH:
      return certificate + " is for another name, not " + host;
    // Self-signed certificates and chains with a missing or unknown issuer share one answer, since
    // in each case no path leads to a trusted root.
    case X509_V_ERR_DEPTH_ZERO_SELF_SIGNED_CERT:
    case X509_V_ERR_SELF_SIGNED_CERT_IN_CHAIN:
    case X509_V_ERR_UNABLE_TO_GET_ISSUER_CERT:
    case X509_V_ERR_UNABLE_TO_GET_ISSUER_CERT_LOCALLY:
    case X509_V_ERR_UNABLE_TO_VERIFY_LEAF_SIGNATURE:
      return certificate + " is not from an authority this machine trusts";
    case X509_V_ERR_CERT_REVOKED:
      return certificate + " has been revoked";
    // Other results keep OpenSSL's own wording, so the cause still reaches the reader.
    default:
      return certificate + " does not hold (" + X509_verify_cert_error_string(x509Error) + ")";
  }
}
