// The store's user and password go with its own scheme, host and port only: kept through a
// redirect on the store, never sent after a redirect to another port or host name, and never to
// an address of another server that the same session downloads next (a product link). One table
// for the platform tests of both builds, run against the download layer the test program is
// linked with, on two servers of the test's own kind.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "platform/platform.h"

namespace tarvo::test_support {

// `store` and `other` serve these paths, each guarded page answering 401 with a Basic challenge
// to a request without an Authorization header (and the page to one with it):
//   store  /guarded and /named, guarded; /to-self redirects to /guarded, /to-other to other's
//          /guarded, /by-name to http://localhost:<store's port>/named
//   other  /guarded, guarded
// Server gives Port(), Url(path) on 127.0.0.1, and Authorizations(path): the Authorization header
// of each request of `path`, one line each ("-" for none). The pages go to `file`, removed after
// each.
template <class Server>
void ExpectStorePasswordGoesOnlyToTheStore(Server& store, Server& other, const std::string& file) {
  const std::string withPassword = "http://alice:S3cret@127.0.0.1:" + std::to_string(store.Port());
  const std::string basic = "Basic YWxpY2U6UzNjcmV0";
  struct Case {
    const char* name;
    std::string url;
    const char* detail;  // "" saved
    Server* server;      // where the page came from
    const char* path;
    bool passwordThere;  // whether the page's requests carried the password
  };
  const Case cases[] = {
      {"the store's page", withPassword + "/guarded", "", &store, "/guarded", true},
      {"redirect on the store", withPassword + "/to-self", "", &store, "/guarded", true},
      {"redirect to another port", withPassword + "/to-other", "HTTP 401", &other, "/guarded", false},
      {"redirect to another host name", withPassword + "/by-name", "HTTP 401", &store, "/named", false},
      {"another server next", other.Url("/guarded"), "HTTP 401", &other, "/guarded", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const platform::Status s = platform::DownloadUrlToFile(c.url, file);
    EXPECT_EQ(s.detail(), c.detail);
    const std::string seen = c.server->Authorizations(c.path);
    EXPECT_FALSE(seen.empty());
    if (c.passwordThere) {
      EXPECT_NE(seen.find(basic), std::string::npos) << seen;
    } else {
      EXPECT_EQ(seen.find_first_not_of("-\n"), std::string::npos) << seen;
    }
    EXPECT_TRUE(platform::RemoveFile(file).ok());
  }
}

}  // namespace tarvo::test_support
