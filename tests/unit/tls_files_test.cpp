// SPDX-License-Identifier: GPL-2.0-or-later
// What a person is told of a server's certificate that does not verify: which server, and why,
// in words rather than the TLS library's.
#include "net/tls_files.h"

#include <gtest/gtest.h>
#include <openssl/x509_vfy.h>

#include <string>
#include <vector>

namespace {

// Runs a table of OpenSSL verify codes through CertificateRefusal with the port fixed at 7443 and
// compares whole sentences, so a change of wording there must be made here too.
TEST(CertificateRefusals, NameTheServerAndWhyInWords) {
  struct Case {
    std::string host;
    // A long, as OpenSSL's SSL_get_verify_result returns these codes.
    long error;
    std::string line;
  };
  // An IPv6 host is bracketed only where the port follows it: ::1 gives [::1]:7443, but stays bare
  // as the name. The signature failure shows the fallback, which quotes OpenSSL's own text in
  // parentheses.
  const std::vector<Case> cases = {
      {"example.org", X509_V_ERR_UNABLE_TO_GET_ISSUER_CERT_LOCALLY,
       "the certificate of example.org:7443 is not from an authority this machine trusts"},
      {"example.org", X509_V_ERR_DEPTH_ZERO_SELF_SIGNED_CERT,
       "the certificate of example.org:7443 is not from an authority this machine trusts"},
      {"example.org", X509_V_ERR_HOSTNAME_MISMATCH,
       "the certificate of example.org:7443 is for another name, not example.org"},
      {"::1", X509_V_ERR_IP_ADDRESS_MISMATCH,
       "the certificate of [::1]:7443 is for another name, not ::1"},
      {"example.org", X509_V_ERR_CERT_HAS_EXPIRED,
       "the certificate of example.org:7443 has expired"},
      {"example.org", X509_V_ERR_CERT_NOT_YET_VALID,
       "the certificate of example.org:7443 is not valid yet (is this machine's clock right?)"},
      {"example.org", X509_V_ERR_CERT_SIGNATURE_FAILURE,
       "the certificate of example.org:7443 does not hold (certificate signature failure)"},
  };
  // A mismatch doesn't stop the later rows; the code is printed because the first two expect the
  // same sentence.
  for (const Case& c : cases)
    EXPECT_EQ(CertificateRefusal(c.host, 7443, c.error), c.line) << c.error;
}

}  // namespace
