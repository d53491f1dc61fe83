#pragma once
// One registered scale. Its address is the device handle the host holds. It
// owns everything that talking to that scale needs: the VIRI link (which
// also identifies the scale), the connection object of the older scales, the
// firmware updater, the worker with its one task slot, the backup's zip
// writer, the label-slot list and two scratch streams. It publishes the
// connection settings, opens and closes the connection of one task by scale
// kind, cancels a running transfer, moves data in numbered blocks (the
// transfer engines) and turns what its parts report into four events.
//
// Threads. Settings, the machine id, the identification snapshot and the
// events may be read and written from any thread. Open, Close, the engines
// and everything they reach run in the thread of the task (the worker, or
// the host's caller); Cancel may come from any thread and only signals.
// Whoever uses the link for a while (a task, the connection test, the
// label-map request) holds the device's link lock, a try-lock that never
// waits: whoever finds it held gives up without touching the link, so a
// connection test cannot close the link under a running task.
#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "data/device_information.h"
#include "data/scale_types.h"
#include "data/task_codes.h"
#include "platform/cancel.h"
#include "scale_comm/event_slot.h"
#include "scale_comm/firmware_status.h"

namespace tovem {

namespace platform {
class ZipWriter;
}

class TDeviceInfo;
class TDeviceItem;
class TLabelInfos;
class TPBusscale;
class TUpdateprogramme;
class TViriLink;
class TccViriCommand;

using TOnprogress = std::function<void(TDeviceItem& sender, int32_t position, int32_t max)>;
using TOnerror = std::function<void(TDeviceItem& sender, int32_t errid)>;
using TOncomplete = std::function<void(TDeviceItem& sender, bool result)>;
using TUProgrammeevent = std::function<void(TDeviceItem& sender, const TUProgrammeEventAge& e)>;

// Error ids the device raises itself; the link's own codes pass through the
// same event unchanged.
enum : int32_t {
  kDeviceNotActive = 1,   // a transfer on a device whose connection is not open
  kDeviceNoCommand = 2,   // the command code is not in the link's catalogue
};

// Progress maximum of uploads and exchanges: a fixed number, no block count.
inline constexpr int32_t kUploadProgressMax = 15000;
// Block numbers travel in the frame's 16-bit address field, so a transfer
// never takes more blocks than that.
inline constexpr int64_t kMaxBlocks = 65536;
// The system parameters upload stops after its first accepted block.
inline constexpr uint16_t kSystemParamsUpload = 0x6028;
inline constexpr uint16_t kLabelInfoUpload = 0x6031;

// The worker that runs a device's queued tasks in a thread of its own. It
// belongs to the host interface, which knows the tasks, so a device gets it
// from a factory; a device made without one (the transfer tests) takes no
// queued tasks.
class TDeviceWorker {
 public:
  virtual ~TDeviceWorker() = default;
  // Writes the worker's task slot and starts the worker.
  virtual void Queue(TTaskCode code, const std::string& file, int32_t arg, bool mark_busy) = 0;
  // Cancels the device's transfers and asks the worker to end.
  virtual void Stop() = 0;
  // Waits for the worker to end.
  virtual void WaitFor() = 0;
};
using TWorkerFactory = std::function<std::unique_ptr<TDeviceWorker>(TDeviceItem& device)>;

class TDeviceItem {
 public:
  explicit TDeviceItem(const TWorkerFactory& make_worker = {});
  // Stops the worker (cancelling a running task) and waits for it before
  // anything that a task uses is freed.
  ~TDeviceItem();
  TDeviceItem(const TDeviceItem&) = delete;
  TDeviceItem& operator=(const TDeviceItem&) = delete;

  // ------------------------------------------------------------- settings
  // Written through to the link and, where they apply, to the older-scale
  // connection.
  std::string host() const;
  void sethost(const std::string& value);
  std::string commname() const;
  void setcommname(const std::string& value);
  int32_t baudrate() const;
  // Rates the older scales know (9600 to 115200) also reach their link;
  // any other rate leaves that link's rate as it was.
  void setbaudrate(int32_t value);
  TCommunicationMode mode() const;
  void setmode(TCommunicationMode value);
  std::string machineid() const;
  void setmachineid(const std::string& value);
  int32_t timeout() const;  // reply time-out, ms
  void settimeout(int32_t value);
  int32_t RetryCnt() const;
  void setRetryCnt(int32_t value);
  int32_t Port() const;  // the scale's UDP port
  void setPort(int32_t value);
  std::string file1() const;
  std::string file2() const;
  std::string file3() const;
  void setfiles(const std::string& f1, const std::string& f2, const std::string& f3);

  // The connection of the current task is open.
  bool active() const { return active_.load(); }
  TThreadOption workoption() const { return workoption_.load(); }
  void setworkoption(TThreadOption value) { workoption_.store(value); }
  // The cancel request the engines poll between blocks.
  bool cancelled() const { return FCancel.IsSet(); }
  void clearcancel() { FCancel.Clear(); }

  // The link's identification object; its fields belong to the task's
  // thread. Other threads read the snapshots below.
  TDeviceInfo& DeviceInfo();
  // Kind and information of the last identification (the defaults before
  // the first); copies, safe from any thread.
  TScaleOption DeviceKind() const;
  TDeviceInformation DeviceInformation() const;

  // The device handle: the device's own address.
  uintptr_t AppHandle() const { return reinterpret_cast<uintptr_t>(this); }

  // ------------------------------------------------------------- parts
  TViriLink& Link() { return *FLink; }
  TPBusscale& Busscale() { return *FBusscale; }
  TUpdateprogramme& Updater() { return *FUpdater; }
  TLabelInfos& LabelInfos() { return *FLabelInfos; }
  platform::ZipWriter& Zip() { return *FZip; }
  // Scratch streams: the backup's receives and the label-slot request; the
  // exchange engine's input.
  std::vector<uint8_t>& Stream() { return *FStream; }
  std::vector<uint8_t>& ExchangeInput() { return *FExchangeInput; }
  // Null for a device made without a worker factory.
  TDeviceWorker* Worker() { return FWorker.get(); }

  // ------------------------------------------------------------- events
  // Wired by the facade; each runs in the thread that raised it.
  TEventSlot<TOnprogress> Onprogress;
  TEventSlot<TOnerror> Onerror;
  TEventSlot<TOncomplete> Oncomplete;
  TEventSlot<TUProgrammeevent> Onstatusevent;

  // ------------------------------------------------------------- task
  // Opens the connection of one task: forgets every earlier cancel,
  // identifies the scale, waits 200 ms and connects by kind. Does nothing
  // when already active; leaves the device inactive when identification
  // fails.
  void Open();
  // Closes by kind; inactive afterwards in every case.
  void Close();
  // Asks the running transfer, identification or firmware download to stop;
  // callable from any thread, only signals.
  void Cancel();
  // Hands one task to the worker's slot and starts the worker. mark_busy
  // sets workoption to twWork together with the slot (general tasks).
  void QueueTask(TTaskCode code, const std::string& file, int32_t labelno, bool mark_busy = false);
  // The firmware task: closes the device's own connection and lets the
  // updater reach the scale over its own transport.
  bool DownloadProgramme(const std::string& file);
  // The label information reply (0x6031) into Output, which is cleared
  // first.
  bool ReadLabelInfo(std::vector<uint8_t>& output);
  // The label-slot map of an opened device as one text of "1" and "0";
  // "NULL" when no label information was obtained.
  bool GetLabelMap(std::string& text);

  // ------------------------------------------------------------- engines
  // Every engine needs an active device (else error 1) and a command code
  // of the catalogue (else error 2), copies the row's parameter bytes, and
  // returns false for any error raised inside.
  //
  // Downloads the stream in blocks of the row's length (the last one
  // shorter) with block numbers from 0; progress (k+1, N) after each. An
  // empty stream sends nothing. A cancel, a failed block, or a stream of
  // more than 65536 blocks gives false; blocks sent before stay sent.
  bool SendStream(uint16_t code, const std::vector<uint8_t>& stream);
  // Asks for blocks 0, 1, ... until the scale sends an empty reply,
  // appending every reply at least as long as the row's length to Output
  // (shorter ones are dropped); progress (k, 15000) after each and (100,
  // 100) at the end. The system parameters stop after their first accepted
  // block. A failed block gives false without the final progress; a cancel
  // gives false after it; a scale that has not ended after 65536 blocks
  // gives false. Output keeps what arrived. A kind whose records are
  // shorter than the row's length gives its record size as Shortest: a
  // reply of one whole record or more is then kept as well.
  bool ReceiveStream(uint16_t code, std::vector<uint8_t>& output, size_t shortest = SIZE_MAX);
  // Both in one loop: pass k sends the next piece of Input (nothing once it
  // is used up) and stores the reply, followed by Separator when one is
  // given; ends as ReceiveStream does.
  bool ExchangeStream(uint16_t code, std::vector<uint8_t>& output, std::optional<char> separator,
                      const std::vector<uint8_t>& input);
  // One command without data.
  bool RunCommand(uint16_t code);
  // One request; on success the reply's data is appended to Output.
  bool RequestReply(uint16_t code, std::vector<uint8_t>& output);
  // FParams := the row's six parameter bytes.
  void LoadCommandParams(const TccViriCommand& row);
  const std::array<uint8_t, 6>& Params() const { return FParams; }

  // ------------------------------------------------------------- raisers
  void DoProgress(int32_t position, int32_t max) { Onprogress.Raise(*this, position, max); }
  void DoError(int32_t errid) { Onerror.Raise(*this, errid); }
  // The link's error hook.
  void LinkError(int32_t code) { Onerror.Raise(*this, code); }
  void DoStatusEvent(const TUProgrammeEventAge& e) { Onstatusevent.Raise(*this, e); }
  // The worker's done hook: the completion event with the worker's result.
  void WorkerDone(bool result);

  // First half of destruction: cancel and tell the worker to end, so that
  // the registry can stop every worker before it waits for any.
  void BeginStop();

  // ------------------------------------------------------------- link lock
  enum class TLinkHolder : uint8_t { None, Task, Caller };
  // Taken for the life of the object when free; never waits and is not
  // re-entrant, so an operation started from inside a callback of another
  // on the same device is refused too.
  class TLinkLock {
   public:
    TLinkLock(TDeviceItem& device, TLinkHolder holder);
    ~TLinkLock();
    TLinkLock(const TLinkLock&) = delete;
    TLinkLock& operator=(const TLinkLock&) = delete;
    explicit operator bool() const { return owned_; }

   private:
    TDeviceItem& device_;
    bool owned_;
  };
  TLinkHolder LinkHolder() const { return link_holder_.load(); }

 private:
  // The engines' common start: the catalogue row, or null after error 1 or
  // 2.
  TccViriCommand* StartEngine(uint16_t code);
  // A cancel of the device or of its link is in force.
  bool CancelRequested() const;
  bool ReceiveLoop(uint16_t code, std::vector<uint8_t>& output, std::optional<char> separator,
                   const std::vector<uint8_t>* input, size_t shortest = SIZE_MAX);

  // Parts, created and freed in a fixed order (see the constructor).
  std::unique_ptr<TLabelInfos> FLabelInfos;
  std::unique_ptr<platform::ZipWriter> FZip;
  std::unique_ptr<TUpdateprogramme> FUpdater;
  std::unique_ptr<TDeviceWorker> FWorker;
  std::unique_ptr<std::vector<uint8_t>> FExchangeInput;
  std::unique_ptr<std::vector<uint8_t>> FStream;
  std::unique_ptr<TViriLink> FLink;
  std::unique_ptr<TPBusscale> FBusscale;

  std::array<uint8_t, 6> FParams{};
  platform::CancelSignal FCancel;
  std::atomic<bool> active_{false};
  std::atomic<TThreadOption> workoption_{twNULL};
  std::atomic<TLinkHolder> link_holder_{TLinkHolder::None};

  mutable std::mutex files_mutex_;
  std::string file1_, file2_, file3_;
};

}  // namespace tovem
