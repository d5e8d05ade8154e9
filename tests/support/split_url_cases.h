// Addresses and what the download layer makes of them, for the platform tests of both builds: the
// POSIX and the Windows parser must split each alike, since the search address is put together
// from these parts and must reach the host and port the download does.
#pragma once

namespace tarvo::test_support {

struct SplitUrlCase {
  const char* url;
  bool valid;
  const char* scheme = "";
  const char* userInfo = "";
  const char* host = "";
  const char* port = "";
  const char* path = "";
};

inline constexpr SplitUrlCase kSplitUrlCases[] = {
    {"http://127.0.0.1:8080", true, "http", "", "127.0.0.1", "8080", "/"},
    {"HTTPS://Store.Example/shop/", true, "https", "", "Store.Example", "", "/shop/"},
    {"http://[::1]:80/x", true, "http", "", "::1", "80", "/x"},
    {"https://alice:S3cret@store.example", true, "https", "alice:S3cret", "store.example", "", "/"},
    {"http://bob@store.example/a?b=c#d", true, "http", "bob", "store.example", "", "/a"},
    {"http://a%40b:p%3Ax@store.example/", true, "http", "a%40b:p%3Ax", "store.example", "", "/"},
    {"http://store.example/a/../b", true, "http", "", "store.example", "", "/a/../b"},
    // What a search path once made of a store address by being joined to it: the user info is
    // the store's host and port, the host another's.
    {"http://store.example:8080@127.0.0.1:9/x", true, "http", "store.example:8080", "127.0.0.1", "9", "/x"},
    {"https://alice:p@ss@store.example", false},  // a parser that ends the user info at the first "@"
    {"http://store.example\\evil.example/x", false},
    {"http://store.example:99999/", false},
    {"http://store.example:80a/", false},
    {"ftp://store.example/", false},
    {"store.example/x", false},
    {"http://", false},
};

}  // namespace tarvo::test_support
