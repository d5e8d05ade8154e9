// The store's password stays with the store.
#if defined(TARVO_WITH_SAMPLE_STORE)

#include "badinput/bad_input_fixture.h"

namespace tarvo::test_support {

// The store's password, and the requests that carry it, stay with the store's own scheme, host
// and port. Another server on 127.0.0.1 records every request and its Authorization header: a
// [Markers] SearchPath that is no path (which once moved each search, from lookup and from
// doctor --ini alike, to that server, joined to the store's address as text) is refused and the
// default used; a product link to that server, or a search page that the store redirects there,
// is followed without the password.
TEST_F(BadInput, StorePasswordStaysWithTheStore) {
  const fs::path ini = InstallDir() / "tarvo.ini";
  const std::string hostPort = store_.BaseUrl().substr(std::strlen("http://"));
  const std::string withPassword = "http://alice:S3cret@" + hostPort;
  const std::string searchFile = "netstore/search_10" + std::string(kCode) + ".html";
  struct Row {
    const char* situation;
    std::string store;       // --store; {other} is the other server's port
    std::string searchPath;  // the [Markers] SearchPath ("" none); {other} as above
    const char* message;     // the refusal, in each batch and in the doctor's report ("" none)
    bool productThere = false;  // kCode's search page links to the other server
    bool redirected = false;    // kCode's search page redirects to the other server
  };
  const char* notAPath =
      "tarvo.ini [Markers] SearchPath: not a path on the store: does not begin with \"/\"; the default is used";
  const Row rows[] = {
      {"SearchPath beginning with @host:port", store_.BaseUrl(), "@127.0.0.1:{other}/netstore/search_10{isbn13}.html",
       notAPath},
      // The store addresses without a port: a search path can only add one, or more host name.
      {"SearchPath beginning with :port", "http://alice:S3cret@127.0.0.1",
       ":{other}/netstore/search_10{isbn13}.html", notAPath},
      {"SearchPath beginning with the rest of a host name", "http://alice:S3cret@127.0.0",
       ".1:{other}/netstore/search_10{isbn13}.html", notAPath},
      {"product link to another server", withPassword, "", "", true},
      {"search page redirected to another server", withPassword, "", "", false, true},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.situation);
    TempDir otherRoot;
    WriteFile(otherRoot.path() / "product" / "2001.html", ProductOfCode());
    WriteFile(otherRoot.path() / searchFile, SearchPage(kProductPath));
    HostileStore other({}, otherRoot.path().string());
    ASSERT_TRUE(other.Running());
    const std::string port = std::to_string(other.Port());
    const std::string store = ReplaceAll(row.store, "{other}", port);
    serve_ = {};
    if (row.productThere) serve_ = FirstTime(kSearchPath, SearchPage(other.Url(kProductPath)));
    if (row.redirected) {
      serve_ = [&other, &searchFile](const std::string& p, int count, host::SampleStore::Reply& reply) {
        if (p != kSearchPath || count != 1) return false;
        reply.status = 302;
        reply.headers = {{"Location", other.Url("/" + searchFile)}};
        return true;
      };
    }
    {
      const std::lock_guard<std::mutex> lock(mutex_);
      requests_.clear();
    }
    std::error_code error;
    fs::remove(ini, error);
    if (!row.searchPath.empty()) WriteFile(ini, "[Markers]\nSearchPath=" + ReplaceAll(row.searchPath, "{other}", port) + "\n");
    const RunResult r = RunTwoBatches(OutFile().string(), store);
    // The doctor tries the same set with --ini.
    RunResult doctor;
    if (!row.searchPath.empty()) {
      const fs::path candidate = work_.path() / "try" / "tarvo.ini";
      fs::create_directories(candidate.parent_path());
      fs::copy_file(ini, candidate, fs::copy_options::overwrite_existing);
      doctor = RunProgram((InstallDir() / "mardel").string(),
                          "doctor --format json --ini " + Quote(candidate.string()) + " --store " + Quote(store) + " " +
                              kCode);
      const nlohmann::json report = nlohmann::json::parse(doctor.out, nullptr, false);
      ASSERT_TRUE(report.is_object()) << doctor.out << doctor.err;
      EXPECT_EQ(report["markerProblems"], nlohmann::json::array({row.message})) << doctor.out;
    }
    for (const std::string& code : kAll) {
      EXPECT_EQ(other.Requests("/netstore/search_10" + code + ".html"), row.redirected && code == kCode ? 1 : 0)
          << code;
    }
    for (const std::string& path : {std::string(kProductPath), "/" + searchFile}) {
      const std::string seen = other.Authorizations(path);
      EXPECT_EQ(seen.find_first_not_of("-\n"), std::string::npos) << path << ": " << seen;
    }
    if (row.productThere) {
      EXPECT_EQ(other.Requests(kProductPath), 1);
    }
    for (const std::string& text : {r.out, r.err, doctor.out, doctor.err}) {
      EXPECT_EQ(text.find("S3cret"), std::string::npos) << text;
    }
    if (*row.message != '\0') {
      const auto messages = MessagesOfBatches(r.err);
      ASSERT_FALSE(messages[0].empty()) << r.err;
      EXPECT_EQ(messages[0][0], row.message) << r.err;
    }
    // Where the store is the test's, every book is found, the same way each time.
    if (store == store_.BaseUrl() || store == withPassword) {
      EXPECT_EQ(r.exitCode, 0) << r.err;
      EXPECT_EQ(ReadOutput(OutFile()).Isbns(), kAll) << r.err;
      EXPECT_EQ(ReadOutput(OutFile().string() + ".2").Isbns(), kAll) << r.err;
    }
    fs::remove(OutFile(), error);
    fs::remove(OutFile().string() + ".2", error);
  }
  std::error_code error;
  fs::remove(ini, error);
}

}  // namespace tarvo::test_support

#endif  // TARVO_WITH_SAMPLE_STORE
