// The fixture of the tests that run the real programs installed in a temporary folder of their own:
// mardel and the plug-in side by side, as a user installs them (and tarvo-doctor, in a test program
// given its path), so that a test can put Setting.ini and tarvo.ini beside them. The folder is made
// before a suite's first test and removed after its last; the settings files a test put there go
// after each test.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <system_error>

#include "support/temp_files.h"

namespace tarvo::test_support {

class InstalledPrograms : public ::testing::Test {
 public:
  static void SetUpTestSuite() {
    install_ = std::make_unique<TempDir>();
    Install(TARVO_MARDEL_PATH);
    Install(TARVO_PLUGIN_PATH);
#if defined(TARVO_DOCTOR_PATH)
    Install(TARVO_DOCTOR_PATH);
#endif
  }
  static void TearDownTestSuite() { install_.reset(); }

 protected:
  void TearDown() override {
    std::error_code error;
    for (const char* name : {"Setting.ini", "tarvo.ini"}) std::filesystem::remove(InstallDir() / name, error);
  }

  static std::filesystem::path InstallDir() { return install_->path(); }
  // The installed program `name` ("mardel", "tarvo-doctor").
  static std::string Program(const std::string& name) { return (install_->path() / name).string(); }
  static std::string Mardel() { return Program("mardel"); }

 private:
  static void Install(const std::filesystem::path& program) {
    std::filesystem::copy_file(program, install_->path() / program.filename());
  }

  inline static std::unique_ptr<TempDir> install_;
};

}  // namespace tarvo::test_support
