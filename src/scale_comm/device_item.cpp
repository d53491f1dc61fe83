#include "scale_comm/device_item.h"

#include <algorithm>
#include <cstring>

#include "data/label_infos.h"
#include "platform/debug_log.h"
#include "platform/synchronised_thread.h"
#include "platform/tuning.h"
#include "platform/zip_writer.h"
#include "scale_comm/firmware_updater.h"
#include "scale_comm/pbus_scale.h"
#include "scale_comm/viri_link.h"

namespace tovem {

namespace {
// Pause between identification and connecting, so the scale has left its
// P-Bus exchange before the first VIRI frame reaches it.
constexpr std::chrono::milliseconds kOpenPause{200};
}  // namespace

// ---------------------------------------------------------------- life

TDeviceItem::TDeviceItem(const TWorkerFactory& make_worker) {
  FLabelInfos = std::make_unique<TLabelInfos>();
  FZip = std::make_unique<platform::ZipWriter>();
  FUpdater = std::make_unique<TUpdateprogramme>();
  if (make_worker) FWorker = make_worker(*this);
  FExchangeInput = std::make_unique<std::vector<uint8_t>>();
  FStream = std::make_unique<std::vector<uint8_t>>();
  FLink = std::make_unique<TViriLink>();
  FBusscale = std::make_unique<TPBusscale>();
  FBusscale->Onprogress = [this](int32_t position, int32_t max) { DoProgress(position, max); };
  FLink->OnError.Set([this](TViriLink&, int32_t code) { LinkError(code); });
}

TDeviceItem::~TDeviceItem() {
  // The cancel reaches the updater, the older-scale connection and the link
  // while they exist; a running task returns early and the worker ends
  // before anything the task uses goes.
  BeginStop();
  if (FWorker) FWorker->WaitFor();
  FWorker.reset();
  FLabelInfos.reset();
  FZip.reset();
  FStream.reset();
  FUpdater.reset();
  FExchangeInput.reset();
  FLink.reset();
  FBusscale.reset();
}

void TDeviceItem::BeginStop() {
  if (FWorker) {
    FWorker->Stop();
  } else {
    Cancel();
  }
}

// ---------------------------------------------------------------- settings

std::string TDeviceItem::host() const { return FLink->Host(); }

void TDeviceItem::sethost(const std::string& value) {
  FLink->SetHost(value);
  FBusscale->SetHost(value);
}

std::string TDeviceItem::commname() const { return FLink->CommName(); }

void TDeviceItem::setcommname(const std::string& value) {
  FLink->SetCommName(value);
  FBusscale->SetCommName(value);
}

int32_t TDeviceItem::baudrate() const { return FLink->BaudRate(); }

void TDeviceItem::setbaudrate(int32_t value) {
  FLink->SetBaudRate(value);
  TBaudRate rate;
  if (BaudRateFromValue(value, rate)) FBusscale->SetBaudRate(rate);
}

TCommunicationMode TDeviceItem::mode() const { return FLink->Mode(); }

void TDeviceItem::setmode(TCommunicationMode value) {
  FLink->SetMode(value);
  if (value == cmCOM) FBusscale->SetMode(tmRS232);
  else if (value == cmUDP) FBusscale->SetMode(tmTCPIP);
}

std::string TDeviceItem::machineid() const { return FLink->GetMachineId(); }
void TDeviceItem::setmachineid(const std::string& value) { FLink->SetMachineId(value); }
int32_t TDeviceItem::timeout() const { return FLink->Timeout(); }
void TDeviceItem::settimeout(int32_t value) { FLink->SetTimeout(value); }
int32_t TDeviceItem::RetryCnt() const { return FLink->RetryCount(); }
void TDeviceItem::setRetryCnt(int32_t value) { FLink->SetRetryCount(value); }
int32_t TDeviceItem::Port() const { return FLink->Port(); }
void TDeviceItem::setPort(int32_t value) { FLink->SetPort(value); }

std::string TDeviceItem::file1() const {
  std::lock_guard<std::mutex> lock(files_mutex_);
  return file1_;
}

std::string TDeviceItem::file2() const {
  std::lock_guard<std::mutex> lock(files_mutex_);
  return file2_;
}

std::string TDeviceItem::file3() const {
  std::lock_guard<std::mutex> lock(files_mutex_);
  return file3_;
}

void TDeviceItem::setfiles(const std::string& f1, const std::string& f2, const std::string& f3) {
  std::lock_guard<std::mutex> lock(files_mutex_);
  file1_ = f1;
  file2_ = f2;
  file3_ = f3;
}

TDeviceInfo& TDeviceItem::DeviceInfo() { return FLink->DeviceInfo(); }
TScaleOption TDeviceItem::DeviceKind() const { return FLink->Kind(); }
TDeviceInformation TDeviceItem::DeviceInformation() const { return FLink->Information(); }

// ---------------------------------------------------------------- link lock

TDeviceItem::TLinkLock::TLinkLock(TDeviceItem& device, TLinkHolder holder) : device_(device) {
  TLinkHolder expected = TLinkHolder::None;
  owned_ = device_.link_holder_.compare_exchange_strong(expected, holder);
}

TDeviceItem::TLinkLock::~TLinkLock() {
  if (!owned_) return;
  // Whoever looks at "Debug.log" once the link is free, a host after a
  // completion above all, finds what the use of the link logged.
  platform::FlushDebugLog();
  device_.link_holder_.store(TLinkHolder::None);
}

// ---------------------------------------------------------------- task

void TDeviceItem::Open() {
  if (active_.load()) return;
  // A task starts here: a cancel meant for an earlier one is forgotten.
  // A cancel that arrives from now on stays in force until the next open.
  FCancel.Clear();
  FUpdater->SetTerminate(false);
  FBusscale->ClearCancel();
  FLink->ClearCancel();
  FLink->DeviceInfo().ClearCancel();
  if (!FLink->Probe()) return;
  FCancel.SleepUntil(platform::DeadlineIn(platform::scaled(kOpenPause)));
  switch (FLink->Kind()) {
    case soOLDKV9:
      FBusscale->Open();
      break;
    case soQ8KV9:
    case soQ8NB6:
      // A transport that fails to open is reported by the link (-2); the
      // exchanges that follow then fail with its error.
      FLink->Connect();
      break;
    default:
      break;
  }
  active_.store(true);
}

void TDeviceItem::Close() {
  switch (FLink->Kind()) {
    case soOLDKV9:
      FBusscale->Close();
      break;
    case soQ8KV9:
    case soQ8NB6:
      FLink->Disconnect();
      break;
    default:
      break;
  }
  active_.store(false);
}

void TDeviceItem::Cancel() {
  FCancel.Set();
  FUpdater->SetTerminate(true);
  FBusscale->Cancel();
  FLink->Cancel();
}

void TDeviceItem::QueueTask(TTaskCode code, const std::string& file, int32_t labelno, bool mark_busy) {
  if (FWorker) FWorker->Queue(code, file, labelno, mark_busy);
}

bool TDeviceItem::DownloadProgramme(const std::string& file) {
  Close();
  FUpdater->SetStatusHandler([this](const TUProgrammeEventAge& e) { DoStatusEvent(e); });
  return FUpdater->Download(mode(), file, commname(), host(), baudrate());
}

bool TDeviceItem::ReadLabelInfo(std::vector<uint8_t>& output) {
  output.clear();
  return RequestReply(kLabelInfoUpload, output);
}

bool TDeviceItem::GetLabelMap(std::string& text) {
  text = "NULL";
  if (!ReadLabelInfo(*FStream)) return false;
  if (!FLabelInfos->LoadFlags(*FStream)) return false;
  text = FLabelInfos->MapText();
  return true;
}

void TDeviceItem::WorkerDone(bool result) { Oncomplete.Raise(*this, result); }

// ---------------------------------------------------------------- engines

void TDeviceItem::LoadCommandParams(const TccViriCommand& row) { FParams = row.Params(); }

TccViriCommand* TDeviceItem::StartEngine(uint16_t code) {
  if (!active_.load()) {
    DoError(kDeviceNotActive);
    return nullptr;
  }
  TccViriCommand* row = FLink->FindCommand(code);
  if (!row) {
    DoError(kDeviceNoCommand);
    return nullptr;
  }
  LoadCommandParams(*row);
  return row;
}

bool TDeviceItem::CancelRequested() const { return FCancel.IsSet() || FLink->Cancelled(); }

bool TDeviceItem::SendStream(uint16_t code, const std::vector<uint8_t>& stream) {
  try {
    TccViriCommand* row = StartEngine(code);
    if (!row) return false;
    const size_t size = stream.size();
    const size_t length = row->ALength > 0 ? static_cast<size_t>(row->ALength) : 0;
    FCancel.Clear();
    if (size == 0) return true;
    // A row without a block length cannot cut a stream.
    if (length == 0) return false;
    const size_t blocks = (size + length - 1) / length;
    // More blocks than the address field can number would overwrite the
    // first ones on the scale.
    if (blocks > static_cast<size_t>(kMaxBlocks)) return false;
    const auto total = static_cast<int32_t>(blocks);
    std::vector<uint8_t> buffer(length);
    for (size_t k = 0; k < blocks; ++k) {
      if (CancelRequested()) return false;
      const size_t offset = k * length;
      const size_t n = std::min(length, size - offset);
      buffer.assign(length, 0);
      std::memcpy(buffer.data(), stream.data() + offset, n);
      if (!FLink->ExecuteCommand(*row, buffer, FParams, static_cast<uint16_t>(k), static_cast<int32_t>(n)))
        return false;
      DoProgress(static_cast<int32_t>(k + 1), total);
      ProcessThreadMessages();
    }
    return true;
  } catch (...) {
    return false;
  }
}

bool TDeviceItem::ReceiveLoop(uint16_t code, std::vector<uint8_t>& output, std::optional<char> separator,
                              const std::vector<uint8_t>* input, size_t shortest) {
  TccViriCommand* row = StartEngine(code);
  if (!row) return false;
  FCancel.Clear();
  const size_t length = row->ALength > 0 ? static_cast<size_t>(row->ALength) : 0;
  // The row's length is the shortest reply worth keeping for most tables;
  // a table of shorter records (hotkeys: 4 bytes) would lose a last block
  // of one or two keys, and with it a whole small table.
  const size_t keep_from = std::min(length, shortest);
  const bool first_block_only = input == nullptr && row->Command == kSystemParamsUpload;
  std::vector<uint8_t> buffer(length);
  size_t position = 0;
  int64_t k = 0;
  while (!CancelRequested()) {
    // A scale that never sends its empty reply would have the block numbers
    // wrap and the output grow for ever.
    if (k >= kMaxBlocks) return false;
    size_t n = 0;
    if (input && position < input->size()) {
      n = std::min(length, input->size() - position);
      buffer.assign(length, 0);
      std::memcpy(buffer.data(), input->data() + position, n);
      position += n;
    }
    if (!FLink->ExecuteCommand(*row, buffer, FParams, static_cast<uint16_t>(k), static_cast<int32_t>(n))) {
      // A cancelled exchange is a cancel, not a link failure: it ends as a
      // cancel between blocks does.
      if (CancelRequested()) break;
      return false;
    }
    const int32_t r = FLink->GetReplyLength();
    if (r <= 0) {
      DoProgress(100, 100);
      return true;
    }
    if (static_cast<size_t>(r) >= keep_from) {
      const size_t take = std::min(static_cast<size_t>(r), buffer.size());
      output.insert(output.end(), buffer.begin(), buffer.begin() + static_cast<std::ptrdiff_t>(take));
      if (separator) output.push_back(static_cast<uint8_t>(*separator));
      if (first_block_only) {
        DoProgress(100, 100);
        return true;
      }
    }
    ++k;
    DoProgress(static_cast<int32_t>(k), kUploadProgressMax);
    ProcessThreadMessages();
  }
  // Cancelled: what arrived stays in Output, but it is not the whole table.
  DoProgress(100, 100);
  return false;
}

bool TDeviceItem::ReceiveStream(uint16_t code, std::vector<uint8_t>& output, size_t shortest) {
  try {
    return ReceiveLoop(code, output, std::nullopt, nullptr, shortest);
  } catch (...) {
    return false;
  }
}

bool TDeviceItem::ExchangeStream(uint16_t code, std::vector<uint8_t>& output, std::optional<char> separator,
                                 const std::vector<uint8_t>& input) {
  try {
    return ReceiveLoop(code, output, separator, &input);
  } catch (...) {
    return false;
  }
}

bool TDeviceItem::RunCommand(uint16_t code) {
  try {
    TccViriCommand* row = StartEngine(code);
    if (!row) return false;
    std::vector<uint8_t> buffer(row->ALength > 0 ? static_cast<size_t>(row->ALength) : 0);
    return FLink->ExecuteCommand(*row, buffer, FParams, 0, 0);
  } catch (...) {
    return false;
  }
}

bool TDeviceItem::RequestReply(uint16_t code, std::vector<uint8_t>& output) {
  try {
    TccViriCommand* row = StartEngine(code);
    if (!row) return false;
    std::vector<uint8_t> buffer(row->ALength > 0 ? static_cast<size_t>(row->ALength) : 0);
    if (!FLink->ExecuteCommand(*row, buffer, FParams, 0, 0)) return false;
    const int32_t r = FLink->GetReplyLength();
    if (r > 0) {
      // An upload row's reply data is in the buffer; any other row's reply
      // stays in the link's frame.
      const std::vector<uint8_t>& reply = row->Status == ifUpload ? buffer : FLink->Frame().RevBuffer;
      const size_t take = std::min(static_cast<size_t>(r), reply.size());
      output.insert(output.end(), reply.begin(), reply.begin() + static_cast<std::ptrdiff_t>(take));
    }
    return true;
  } catch (...) {
    return false;
  }
}

}  // namespace tovem
