// The same code listed more than once.
#if defined(TARVO_WITH_SAMPLE_STORE)

#include "badinput/bad_input_fixture.h"

namespace tarvo::test_support {

// The same code listed twice: each place in the list keeps its own outcome. A place whose lookup
// could not be done leaves the next place to fetch the pages; a found book's pages serve the next
// place without a request.
TEST_F(BadInput, EachPlaceInTheListKeepsItsOwnOutcome) {
  const auto failSearch = [](int from, int to) {
    return [from, to](const std::string& path, int count, host::SampleStore::Reply& reply) {
      if (path != kSearchPath || count < from || count > to) return false;
      reply.status = 503;
      return true;
    };
  };
  struct Row {
    const char* situation;
    Serve serve;
    int exitCode;
    std::size_t books;
    const char* summary;
    int searches;  // requests for the search page
  };
  const Row rows[] = {
      {"the first lookup gets 503 three times, the second finds the book", failSearch(1, 1 + kRetries), 1, 1,
       "found 1 of 2\n  not found: 9784833100496 (#1): search page could not be downloaded: HTTP 503\n",
       2 + kRetries},
      {"the first lookup finds the book, the second is not asked for", failSearch(2, 2 + kRetries), 0, 2,
       "found 2 of 2\n", 1},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.situation);
    serve_ = row.serve;
    {
      const std::lock_guard<std::mutex> lock(mutex_);
      requests_.clear();
    }
    const RunResult r = RunProgram((InstallDir() / "mardel").string(),
                                   "lookup --format json --data-dir " + Quote(data_.path().string()) + " --out " +
                                       Quote(OutFile().string()) + " --store " + Quote(store_.BaseUrl()) + " " +
                                       kCode + " " + kCode);
    EXPECT_EQ(r.exitCode, row.exitCode) << r.err;
    EXPECT_EQ(ReadOutput(OutFile()).Isbns(), std::vector<std::string>(row.books, kCode)) << r.err;
    EXPECT_NE(r.err.find(row.summary), std::string::npos) << r.err;
    const std::lock_guard<std::mutex> lock(mutex_);
    EXPECT_EQ(requests_[kSearchPath], row.searches);
  }
}

}  // namespace tarvo::test_support

#endif  // TARVO_WITH_SAMPLE_STORE
