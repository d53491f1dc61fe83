#pragma once
// The setting every test of one program runs under: the library's own
// endpoint on the program's address (so that test programs running at the
// same time never share one), waits shortened, and optionally a private
// host folder for "Debug.log" and the files the host keeps beside it.
#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <string>
#include <utility>

#include "loopback_block.h"
#include "platform/paths.h"
#include "process_environment.h"
#include "platform/tuning.h"
#include "scratch_dir.h"

namespace tovem::testing {

// Who reads the program's knobs: the library inside this process, or also
// a library that the program loads as a host does, which reads them from
// the process environment when it is loaded.
enum class KnobsFor { kThisProcess, kLoadedLibraryToo };

// wait_percent: every wait of the library at this percentage of its length.
// host_folder_tag empty: the host folder stays the program's own.
// host_subfolder: a folder made inside the host folder, as a host provides
// it ("temp").
class ProgramEnv : public ::testing::Environment {
 public:
  explicit ProgramEnv(int wait_percent, std::string host_folder_tag = {}, std::string host_subfolder = {},
                      KnobsFor knobs_for = KnobsFor::kThisProcess)
      : wait_percent_(wait_percent),
        host_folder_tag_(std::move(host_folder_tag)),
        host_subfolder_(std::move(host_subfolder)),
        knobs_for_(knobs_for) {}

  void SetUp() override {
    if (!host_folder_tag_.empty()) {
      host_.emplace(host_folder_tag_ + "-tests");
      if (!host_subfolder_.empty()) std::filesystem::create_directories(host_->path() / host_subfolder_);
      platform::SetHostDirForTests(host_->str());
    }
    if (knobs_for_ == KnobsFor::kLoadedLibraryToo) {
      platform::SetProcessEnvironment("TOVEM_TEST_LOCAL_ADDRESS", LoadedLibraryAddress());
      platform::SetProcessEnvironment("TOVEM_TEST_WAIT_PERCENT", std::to_string(wait_percent_));
    }
    platform::tuning().set_local_address(LocalAddress());
    platform::tuning().set_wait_percent(wait_percent_);
  }

 private:
  int wait_percent_;
  std::string host_folder_tag_;
  std::string host_subfolder_;
  KnobsFor knobs_for_;
  std::optional<ScratchDir> host_;
};

// A test of the Windows build against a scale in a native process of its
// own: for the test's length the library's endpoint is the one loopback
// address that wine binds (as every address), then the program's again.
class UnderWine : public ::testing::Test {
 protected:
  void SetUp() override { platform::tuning().set_local_address(kWineLocalAddress); }
  void TearDown() override { platform::tuning().set_local_address(LocalAddress()); }
};

}  // namespace tovem::testing
