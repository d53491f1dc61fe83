#include "scale_comm/firmware_download.h"

#include <algorithm>
#include <cstring>
#include <exception>
#include <fstream>
#include <iterator>
#include <stdexcept>

#include "platform/byte_order.h"
#include "platform/tuning.h"
#include "scale_comm/firmware_file.h"

namespace tovem {

namespace t = uprogramme_text;

std::string uprogramme_text::SerialOpenFail(const std::string& comm_name) { return "Open " + comm_name + "fail!"; }

namespace {

int32_t Blocks(size_t bytes) { return static_cast<int32_t>(bytes / TUProgramme::kBlockSize); }

}  // namespace

TUProgramme::TUProgramme() {
  pbus_.Mode = tmRS232;
  pbus_.SetRetryCount(6);
  pbus_.RetryInterval = 800;
}

TUProgramme::~TUProgramme() {
  terminate_.Set();
  pbus_.Cancel();
  Close();
}

void TUProgramme::SetStatusHandler(StatusHandler handler) {
  std::lock_guard<std::mutex> lock(handler_mutex_);
  handler_ = std::move(handler);
}

void TUProgramme::SetTerminate(bool value) {
  if (value) {
    terminate_.Set();
    pbus_.Cancel();
  } else {
    terminate_.Clear();
    pbus_.ClearCancel();
  }
}

void TUProgramme::DoStatus(const std::string& msg, int32_t total, int32_t status, int32_t position) {
  if (status != kStatusProgress) final_reported_ = true;
  StatusHandler handler;
  {
    std::lock_guard<std::mutex> lock(handler_mutex_);
    handler = handler_;
  }
  if (!handler) return;
  record_.Msg = msg;
  record_.Total = total;
  record_.Status = status;
  record_.Position = position;
  handler(record_);
}

void TUProgramme::Open() {
  active_ = false;
  try {
    if (ComMode == cmUDP) {
      if (Port <= 0 || Port > 0xFFFF) throw std::runtime_error("no scale port");
      scale_address_ = platform::CanonicalIPv4(Host);
      udp_.Open();
      udp_.SetRemote(Host, static_cast<uint16_t>(Port));
    } else {
      pbus_.Mode = tmRS232;
      pbus_.CommName = CommName;
      pbus_.SetBaudRate(BaudRate);
      pbus_.SetRetryCount(Retrycount & 0xFF);
      pbus_.RetryInterval = RetryInterval;
      pbus_.SetOpen(true);
    }
    active_ = true;
  } catch (const std::exception&) {
    udp_.Close();
  }
}

void TUProgramme::Close() {
  active_ = false;
  try {
    udp_.Close();
    pbus_.SetOpen(false);
  } catch (const std::exception&) {
  }
}

bool TUProgramme::Run() {
  SetTerminate(false);
  final_reported_ = false;
  try {
    if (ComMode == cmUDP) return DownloadUdp();
    if (ComMode == cmCOM) return DownloadSerial();
    return false;
  } catch (const std::exception&) {
    // A transport that broke down for good: the download has failed, and
    // the host hears it like any other failure.
    try {
      pbus_.SetOpen(false);
    } catch (const std::exception&) {
    }
    if (!final_reported_) DoStatus(t::kFail, 0, kStatusFailed, 0);
    return false;
  }
}

void TUProgramme::LoadImage(std::vector<uint8_t>& image) {
  if (!Image.empty() || FileName.empty()) {
    image = Image;
    return;
  }
  std::ifstream in(FileName, std::ios::binary);
  if (!in) throw FirmwareFileError("cannot open the firmware file " + FileName);
  image.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  if (in.bad()) throw FirmwareFileError("cannot read the firmware file " + FileName);
}

bool TUProgramme::SendFrame(uint8_t command, uint16_t block, size_t len) {
  frame_[0] = command;
  platform::StoreLe16(&frame_[1], block);
  const size_t count = std::min(len, kBlockSize) + 3;
  for (int attempt = 0; attempt < kFrameTries; ++attempt) {
    if (Terminate()) return false;
    // A late answer to an earlier try must not pass for this one's.
    udp_.Drain();
    udp_.Send(frame_.data(), count);
    const platform::Deadline deadline =
        platform::DeadlineIn(platform::scaled(std::chrono::milliseconds(kFrameWaitMs)));
    for (;;) {
      platform::Chunk chunk;
      platform::WaitResult r = platform::ReceiveUntil(udp_, chunk, deadline, &terminate_);
      if (r == platform::WaitResult::kCancelled) return false;
      if (r != platform::WaitResult::kReady) break;
      // Only the scale itself acknowledges; anything else on the socket is
      // not an answer and the wait goes on.
      if (chunk.from.address != scale_address_) continue;
      if (chunk.bytes.size() == 1 && chunk.bytes[0] == kPBusAccepted) return true;
      break;
    }
  }
  return false;
}

bool TUProgramme::DownloadUdp() {
  if (!active_) {
    DoStatus(t::kOpenFail, 0, kStatusFailed, 0);
    return false;
  }
  std::vector<uint8_t> image;
  LoadImage(image);
  PatchChecksum(image);
  const size_t size = image.size();
  const int32_t pages = Blocks(size);
  // The image proper starts at 8192; a file that ends there carries none.
  if (size <= kUdpImageOffset) {
    DoStatus(t::kNotValid, static_cast<int32_t>(size), kStatusFailed, 0);
    return false;
  }

  uint16_t b = kStartBlock;
  size_t pos = 0;
  int32_t restarts = 0;
  for (;;) {
    if (pos >= size || Terminate()) break;
    if (b == 1) {
      terminate_.SleepUntil(platform::DeadlineIn(platform::scaled(std::chrono::milliseconds(kSettleMs))));
      pos = kUdpImageOffset;
      b = static_cast<uint16_t>(kUdpImageOffset / kBlockSize);
    }
    uint8_t* data = FrameData();
    std::memset(data, 0, kBlockSize);
    if (b == kStartBlock) {
      data[0] = 0x66;
      data[1] = 0xFE;
    } else {
      const size_t n = std::min(kBlockSize, size - pos);
      std::memcpy(data, image.data() + pos, n);
      pos += n;
    }
    if (!SendFrame(kFirmwareCommand, b, kBlockSize)) {
      const bool first_image_block = b == kUdpImageOffset / kBlockSize;
      if (first_image_block && Terminate()) break;
      if (first_image_block && restarts < Retrycount) {
        // The scale is not ready for the image: begin again with the start
        // frame, a bounded number of times.
        ++restarts;
        b = kStartBlock;
        pos = 0;
        continue;
      }
      DoStatus(t::kFail, Blocks(pos), kStatusFailed, 0);
      return false;
    }
    ++b;
    DoStatus(t::kProgress, pages, kStatusProgress, Blocks(pos));
  }

  if (pos < size) {
    // Cancelled: the scale holds part of an image and is never told to
    // restart.
    DoStatus(t::kFail, Blocks(pos), kStatusFailed, 0);
    return false;
  }
  std::memset(FrameData(), 0, kBlockSize);
  if (!SendFrame(kFirmwareCommand, kResetBlock, kBlockSize)) {
    // The whole image was accepted; a scale that restarts at once may never
    // acknowledge the reset.
    DoStatus(t::kResetFail, Blocks(pos), kStatusProgress, 0);
  }
  DoStatus(t::kComplete, pages, kStatusComplete, pages);
  return true;
}

bool TUProgramme::DownloadSerial() {
  if (!active_) {
    DoStatus(t::SerialOpenFail(CommName), 0, kStatusFailed, 0);
    return false;
  }
  std::vector<uint8_t> image;
  LoadImage(image);
  const size_t size = image.size();
  const auto size32 = static_cast<int32_t>(size);
  if (size == 0 || size % kBlockSize != 0) {
    DoStatus(t::kNotValid, size32, kStatusFailed, 0);
    return false;
  }
  const uint16_t value = platform::LoadLe16(&image[size - 4]);
  const uint32_t sum = ByteSum(image);
  // A file of at most 4096 bytes has no image blocks.
  const int32_t count = std::max<int32_t>(0, Blocks(size) - static_cast<int32_t>(kSerialImageOffset / kBlockSize));

  auto fail = [&](const std::string& msg, int32_t total, int32_t position) {
    pbus_.SetOpen(false);
    DoStatus(msg, total, kStatusFailed, position);
    return false;
  };

  int32_t restarts = 0;
  for (;;) {
    if (!pbus_.Connect(kSerialSN)) return fail(t::kConnectionFail, size32, 0);
    if (!pbus_.BeginProgramDownload(value)) return fail(t::kConnectionFail, size32, 0);
    // From here on the port stays at the pulse's low rate.
    if (!pbus_.WakeUp()) return fail(t::kPulseFail, size32, 0);
    // The start frame keeps the W that the start value left in the data.
    pbus_.Data[0] = 0x66;
    pbus_.Data[1] = 0xFE;
    if (!pbus_.Send(kFirmwareCommand, pbus::kProgramStart)) return fail(t::kFail, size32, 0);
    terminate_.SleepUntil(platform::DeadlineIn(platform::scaled(std::chrono::milliseconds(kSettleMs))));

    bool restart = false;
    int32_t k = 0;
    for (; k < count; ++k) {
      if (Terminate()) break;
      DoStatus(t::kProgress, count, kStatusProgress, k + 1);
      std::memcpy(pbus_.Data.data(), image.data() + kSerialImageOffset + static_cast<size_t>(k) * kBlockSize,
                  kBlockSize);
      if (!pbus_.Send(kFirmwareCommand, static_cast<uint16_t>(pbus::kFirmwareBlockBase + k))) {
        // A later block refused, by the scale or by a cancel in its
        // exchange, fails at once: the host asked to stop, and the end
        // command's tries would hold the task many block times at the
        // pulse's low rate.
        if (k > 0) return fail(t::kFail, count, k + 1);
        if (Terminate()) break;
        if (restarts < Retrycount) {
          ++restarts;
          restart = true;
          break;
        }
        return fail(t::kFail, count, k + 1);
      }
    }
    if (restart) continue;

    const bool cancelled = k < count;
    // Even a cancelled download is ended, so that the scale leaves its
    // loader; the cancel must not stop that command itself.
    if (cancelled) pbus_.ClearCancel();
    const bool ended = pbus_.EndProgramDownload(static_cast<uint16_t>(sum & 0xFFFF));
    if (cancelled) return fail(t::kFail, count, k + 1);
    if (!ended) return fail(t::kDisconnectFail, count, 0);
    pbus_.SetOpen(false);
    DoStatus(t::kComplete, count, kStatusComplete, count);
    return true;
  }
}

}  // namespace tovem
