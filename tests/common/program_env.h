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

#include "platform/paths.h"
#include "platform/tuning.h"
#include "scratch_dir.h"

namespace tovem::testing {

// host_folder_tag empty: the host folder stays the program's own.
// host_subfolder: a folder made inside the host folder, as a host provides
// it ("temp").
class ProgramEnv : public ::testing::Environment {
 public:
  ProgramEnv(std::string local_address, int wait_percent, std::string host_folder_tag = {},
             std::string host_subfolder = {})
      : local_address_(std::move(local_address)),
        wait_percent_(wait_percent),
        host_folder_tag_(std::move(host_folder_tag)),
        host_subfolder_(std::move(host_subfolder)) {}

  void SetUp() override {
    if (!host_folder_tag_.empty()) {
      host_.emplace(host_folder_tag_ + "-tests");
      if (!host_subfolder_.empty()) std::filesystem::create_directories(host_->path() / host_subfolder_);
      platform::SetHostDirForTests(host_->str());
    }
    platform::tuning().set_local_address(local_address_);
    platform::tuning().set_wait_percent(wait_percent_);
  }

 private:
  std::string local_address_;
  int wait_percent_;
  std::string host_folder_tag_;
  std::string host_subfolder_;
  std::optional<ScratchDir> host_;
};

}  // namespace tovem::testing
