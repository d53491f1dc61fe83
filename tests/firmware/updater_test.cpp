// What the updater sends of a firmware file: the image part of a two-part
// "UPDATE8K" file that checks out, nothing of one that does not, a plain
// image as it is; files that cannot be read; and no staging file.
#include <gtest/gtest.h>

#include <filesystem>

#include "loopback_block.h"
#include "platform/paths.h"
#include "scale_comm/firmware_updater.h"
#include "sim_firmware.h"
#include "firmware_files.h"

namespace tovem {
namespace {

using tovem::testing::ScaleAddress;

using fwtest::Bytes;
using fwtest::Rec;
using scalesim::Incoming;
namespace text = uprogramme_text;

size_t FramesAt(scalesim::FirmwareScale& scale) { return scale.transcript().Count(Incoming("firmware")); }

// Nothing named like a staging file anywhere in the host folder.
bool NoStagingFile() {
  std::error_code ec;
  for (auto it = std::filesystem::recursive_directory_iterator(platform::HostExeDir(), ec);
       it != std::filesystem::recursive_directory_iterator(); it.increment(ec)) {
    if (ec) break;
    if (it->path().filename() == "Prgfile.^tmp") return false;
  }
  return !std::filesystem::exists(platform::JoinPath(platform::HostExeDir(), "temp"));
}

struct Refused {
  const char* what;
  Bytes file;
};

void PrintTo(const Refused& c, std::ostream* os) { *os << c.what; }

Bytes Spoil(Bytes b, size_t at) {
  b[at] ^= 0x5A;
  return b;
}

Bytes Cut(Bytes b, size_t n) {
  b.resize(b.size() - n);
  return b;
}

class FirmwareUpdateFileRefused : public ::testing::TestWithParam<Refused> {};

// Refused before any transport opens, in either mode, so this runs under
// wine too; natively a scale listens and must hear nothing.
TEST_P(FirmwareUpdateFileRefused, NotAValidFileAndNothingSent) {
  const Refused& c = GetParam();
  tovem::testing::ScratchDir dir("fw-upd");
  const std::string file = fwtest::Write(dir, "update.bin", c.file);
  std::unique_ptr<scalesim::FirmwareScale> scale;
#ifndef _WIN32
  scalesim::FirmwareScaleSetup s;
  s.address = ScaleAddress(1);
  scale = std::make_unique<scalesim::FirmwareScale>(s);
#endif
  for (TCommunicationMode mode : {cmUDP, cmCOM}) {
    TUpdateprogramme updater;
    fwtest::Recorder rec;
    updater.SetStatusHandler(rec.Handler());
    EXPECT_FALSE(updater.Download(mode, file, "/dev/tovem-no-such-port", ScaleAddress(1), 9600));
    EXPECT_EQ(rec.records(), (std::vector<Rec>{{text::kNotValid, 0, static_cast<int32_t>(c.file.size()), 0}}));
  }
  if (scale) {
    EXPECT_EQ(FramesAt(*scale), 0u);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, FirmwareUpdateFileRefused,
    ::testing::Values(
        Refused{"part_2_fails", fwtest::UpdateFile(fwtest::Image(40, 9), Spoil(fwtest::Image(48, 5), 9000))},
        Refused{"part_1_fails", fwtest::UpdateFile(Spoil(fwtest::Image(40, 9), 8500), fwtest::Image(48, 5))},
        Refused{"both_fail",
                fwtest::UpdateFile(Spoil(fwtest::Image(40, 9), 8500), Spoil(fwtest::Image(48, 5), 9000))},
        // A page count beyond its part is no image, whatever the bytes say.
        Refused{"part_2_shorter_than_its_count",
                fwtest::UpdateFile(fwtest::Image(40, 9), Cut(fwtest::Image(48, 5), 256))}),
    [](const auto& info) { return std::string(info.param.what); });

struct Sent {
  const char* what;
  Bytes file;
  Bytes image;  // what the scale must hold from offset 8192 on
};

void PrintTo(const Sent& c, std::ostream* os) { *os << c.what; }

class FirmwareFileSent : public ::testing::TestWithParam<Sent> {};

TEST_P(FirmwareFileSent, ScaleHoldsTheImage) {
  SKIP_UNDER_WINE();
  const Sent& c = GetParam();
  tovem::testing::ScratchDir dir("fw-upd");
  const std::string file = fwtest::Write(dir, "update.bin", c.file);
  scalesim::FirmwareScaleSetup s;
  s.address = ScaleAddress(1);
  scalesim::FirmwareScale scale(s);
  TUpdateprogramme updater;
  fwtest::Recorder rec;
  updater.SetStatusHandler(rec.Handler());
  ASSERT_TRUE(updater.Download(cmUDP, file, "", ScaleAddress(1), 9600));
  const int32_t pages = static_cast<int32_t>(c.image.size() / 256);
  EXPECT_EQ(rec.records(), fwtest::UdpRecords(pages));
  auto st = scale.loader().state();
  ASSERT_EQ(st.image.size(), c.image.size());
  EXPECT_TRUE(std::equal(c.image.begin() + 8192, c.image.end(), st.image.begin() + 8192));
  EXPECT_TRUE(NoStagingFile());
}

INSTANTIATE_TEST_SUITE_P(
    Cases, FirmwareFileSent,
    ::testing::Values(
        Sent{"two_parts_that_check_out_send_part_2", fwtest::UpdateFile(fwtest::Image(40, 9), fwtest::Image(48, 5)),
             fwtest::Image(48, 5)},
        Sent{"lower_case_name_and_empty_part_1", fwtest::UpdateFile({}, fwtest::Image(44, 2), "update8k"),
             fwtest::Image(44, 2)},
        // A plain image goes as it is, even when its sum is wrong.
        Sent{"plain_image", fwtest::Image(50, 4), fwtest::Image(50, 4)},
        Sent{"plain_image_with_a_bad_sum", Spoil(fwtest::Image(50, 4), 9000), Spoil(fwtest::Image(50, 4), 9000)}),
    [](const auto& info) { return std::string(info.param.what); });

TEST(FirmwareUpdater, FilesWithoutAnImageRaiseWithoutAnyRecord) {
  tovem::testing::ScratchDir dir("fw-upd");
  Bytes past_end = fwtest::UpdateFile(fwtest::Image(40, 9), fwtest::Image(48, 5));
  past_end[18] = 0x7F;  // part 1 far longer than the file
  const std::vector<std::pair<const char*, std::string>> files = {
      {"missing", dir / "missing.bin"},
      {"empty", fwtest::Write(dir, "empty.bin", {})},
      {"part 1 past the end", fwtest::Write(dir, "long.bin", past_end)},
      {"two parts, part 2 empty", fwtest::Write(dir, "nopart2.bin", fwtest::UpdateFile(fwtest::Image(40, 9), {}))},
  };
  for (const auto& [what, file] : files) {
    TUpdateprogramme updater;
    fwtest::Recorder rec;
    updater.SetStatusHandler(rec.Handler());
    EXPECT_THROW(updater.Download(cmUDP, file, "", ScaleAddress(1), 9600), FirmwareFileError) << what;
    EXPECT_TRUE(rec.records().empty()) << what;
  }
}

TEST(FirmwareUpdater, SettingsOfTheDownload) {
  tovem::testing::ScratchDir dir("fw-upd");
  const std::string file = fwtest::Write(dir, "image.bin", fwtest::Image(40));
  TUpdateprogramme updater;
  // 57600 is one of the link's rates; 4800 is not and leaves the rate alone.
  updater.Download(cmCOM, file, "/dev/tovem-no-such-port", ScaleAddress(1), 57600);
  const TUProgramme& p = updater.Programme();
  EXPECT_EQ(p.ComMode, cmCOM);
  EXPECT_EQ(p.BaudRate, tbr57600);
  EXPECT_EQ(p.Port, 5001);
  EXPECT_EQ(p.Host, ScaleAddress(1));
  EXPECT_EQ(p.CommName, "/dev/tovem-no-such-port");
  EXPECT_EQ(p.Retrycount, 5);
  EXPECT_EQ(p.RetryInterval, 1500);
  EXPECT_FALSE(p.Active());
  EXPECT_TRUE(p.Image.empty());  // given back after the download
  updater.Download(cmCOM, file, "/dev/tovem-no-such-port", ScaleAddress(1), 4800);
  EXPECT_EQ(updater.Programme().BaudRate, tbr57600);
}

}  // namespace
}  // namespace tovem
