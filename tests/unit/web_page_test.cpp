// SPDX-License-Identifier: GPL-2.0-or-later
// The page a listener gives browsers: which paths get it, and the policy that lets its own
// scripts and styles run and nothing else.
#include "net/web_page.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

namespace {

TEST(WebPage, PathsThatGetThePage) {
  struct Case {
    std::string path;
    bool page;
  };
  const std::vector<Case> cases = {
      {"/", true},
      {"/k3m9x2qa", true},
      {"/K3M9X2QA", true},  // a code typed in capitals
      {"/watch/k3m9x2qa", true},
      {"", false},
      {"//", false},
      {"/favicon.ico", false},
      {"/k3m9x", false},  // too short for a room
      {"/k3m9x2qa/", false},
      {"/watch/", false},
      {"/watch", false},
      {"/watch/watch/k3m9x2qa", false},
      {"/../etc/passwd", false},
      {"/k3m9x2qa%00", false},
  };
  for (const Case& c : cases) EXPECT_EQ(IsPagePath(c.path), c.page) << c.path;
}

TEST(WebPage, PolicyNamesEachInlineScriptAndStyleByItsHash) {
  // SHA-256 of "var a=1;", "" and "b{}", in base64.
  const std::string policy = SecurityPolicyFor(
      "<html><style>b{}</style><script>var a=1;</script><script></script></html>");
  EXPECT_EQ(policy,
            "default-src 'none'; script-src 'sha256-gaaMFNHZyRta8zB2VHkWLMP4tMxJ+d8v3dTW7nw2r6M=' "
            "'sha256-47DEQpj8HBSa+/TImW+5JCeuQeRkm5NMpJWZG3hSuFU=' 'wasm-unsafe-eval'; "
            "style-src 'sha256-7yqHVAesot11p6HczDsgKRipvI5UPgs97z80zNXlans='; img-src data:; "
            "manifest-src data:; connect-src 'self'; worker-src blob:; base-uri 'none'; "
            "form-action 'none'; frame-ancestors 'none'");
  // A script with attributes of its own is the page's; one from elsewhere is not let in.
  EXPECT_NE(SecurityPolicyFor("<html><script id=\"m\">var a=1;</script></html>")
                .find("'sha256-gaaMFNHZyRta8zB2VHkWLMP4tMxJ+d8v3dTW7nw2r6M='"),
            std::string::npos);
  EXPECT_EQ(SecurityPolicyFor("<html><script src=\"x.js\"></script></html>").find("sha256"),
            std::string::npos);
  EXPECT_EQ(SecurityPolicyFor("<html><scripts>var a=1;</scripts></html>").find("sha256"),
            std::string::npos);
}

TEST(WebPage, LoadsAPageAndRefusesWhatIsNone) {
  const std::string dir = testing::TempDir();
  const std::string page = dir + "/web_page_test.html";
  const std::string other = dir + "/web_page_test.txt";
  std::ofstream(page) << "<!DOCTYPE html><html><script>1</script></html>";
  std::ofstream(other) << "not a page";
  std::string error;
  const auto loaded = LoadWebPage(page, error);
  ASSERT_NE(loaded, nullptr) << error;
  EXPECT_EQ(loaded->bytes, "<!DOCTYPE html><html><script>1</script></html>");
  EXPECT_EQ(loaded->securityPolicy, SecurityPolicyFor(loaded->bytes));
  EXPECT_EQ(loaded->etag.front(), '"');
  EXPECT_EQ(loaded->etag.back(), '"');
  EXPECT_EQ(LoadWebPage(page, error)->etag, loaded->etag);

  EXPECT_EQ(LoadWebPage(other, error), nullptr);
  EXPECT_EQ(error, "the page " + other + " is not a page of the browser build");
  EXPECT_EQ(LoadWebPage(dir + "/absent.html", error), nullptr);
  EXPECT_EQ(error, "cannot read the page " + dir + "/absent.html: No such file or directory");
  std::remove(page.c_str());
  std::remove(other.c_str());
}

}  // namespace
