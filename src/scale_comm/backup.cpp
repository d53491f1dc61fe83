#include "scale_comm/backup.h"

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <mutex>

#include "data/label_infos.h"
#include "platform/file_io.h"
#include "platform/paths.h"
#include "platform/synchronised_thread.h"
#include "platform/zip_writer.h"
#include "scale_comm/data_transfers.h"
#include "scale_comm/device_item.h"
#include "platform/immortal.h"

namespace tovem {
namespace {

using TReceiver = bool (*)(TDeviceItem& Device, TByteStream& Output);

struct TBackupTable {
  const char* FileName;
  TReceiver Receive;
};

// The scale's tables in the order they are uploaded and staged.
constexpr TBackupTable kBackupTables[] = {
    {"PLU", ReceivePLUData},
    {"DEP", ReceiveDepartment},
    {"DIS", ReceiveDiscount},
    {"GROUP", ReceiveGroup},
    {"HOTKEY", ReceiveHotkey},
    {"FUNKEY", ReceiveFunctionKey},
    {"WtUnit", ReceiveWeightUnit},
    {"DefBar", ReceiveCustomBarcode},
    {"LMESSAGE", ReceiveSalemessage},
    {"TEXTMESSAGE", ReceiveTextmessage},
    {"IngrMsg", ReceiveIngredients},
    {"TareTbl", ReceiveTaretbl},
    {"OriginTbl", ReceiveOrigin},
    {"Traceability", ReceiveTraceability},
    {"Country", ReceiveCountry},
    {"Slaughterhouse", ReceiveSlaughterHouse},
    {"Cuttinghall", ReceiveCuttinghall},
    {"Account", ReceiveAccount},
};

// How often a waiting backup looks at its cancel request and pumps its
// thread's messages.
constexpr std::chrono::milliseconds kGatePoll{20};

// The one backup that may use the staging folder. Held from before the first
// staged file to after the archive is written.
class StagingGate {
 public:
  // Waits until the folder is free. False when the device's cancel request
  // or the library's shut-down ended the wait.
  bool Enter(TDeviceItem& device) {
    std::unique_lock<std::mutex> lock(mutex_);
    for (;;) {
      if (stopping_ || device.cancelled()) return false;
      if (!held_) {
        held_ = true;
        return true;
      }
      cv_.wait_for(lock, kGatePoll);
      if (held_) {
        // The thread's own transport and timer events keep flowing while
        // it waits; never with the gate's lock held.
        lock.unlock();
        ProcessThreadMessages();
        lock.lock();
      }
    }
  }
  void Leave() {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      held_ = false;
    }
    cv_.notify_all();
  }
  void SetStopping(bool on) {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      stopping_ = on;
    }
    cv_.notify_all();
  }

 private:
  std::mutex mutex_;
  std::condition_variable cv_;
  bool held_ = false;
  bool stopping_ = false;
};

// Function-local, so that no global with a constructor runs at load time.
StagingGate& Gate() {
  static platform::Immortal<StagingGate> gate;
  return *gate;
}

class GateHold {
 public:
  explicit GateHold(TDeviceItem& device) : entered_(Gate().Enter(device)) {}
  ~GateHold() {
    if (entered_) Gate().Leave();
  }
  GateHold(const GateHold&) = delete;
  GateHold& operator=(const GateHold&) = delete;
  explicit operator bool() const { return entered_; }

 private:
  bool entered_;
};

bool Stage(const std::string& path, const TByteStream& stream) {
  return platform::WriteFileExclusive(path, stream.data(), stream.size());
}

std::string LabelFileName(size_t slot) {
  char name[32];
  std::snprintf(name, sizeof name, "LABEL%zu", slot);
  return name;
}

}  // namespace

std::string BackupFolder() { return platform::JoinPath(platform::HostExeDir(), "temp"); }

void AddBackupFile(TDeviceItem& Device, const std::string& FileName, std::string& Name) {
  Device.Zip().AddFile(FileName);
  Name = FileName;
}

bool BackUp(TDeviceItem& Device, const std::string& ZipFileName) {
  try {
    GateHold gate(Device);
    if (!gate) return false;
    const std::string folder = BackupFolder();
    platform::ZipWriter& zip = Device.Zip();
    TByteStream& stream = Device.Stream();
    zip.ClearFiles();

    std::string name;
    for (const TBackupTable& table : kBackupTables) {
      if (!table.Receive(Device, stream)) return false;
      AddBackupFile(Device, platform::JoinPath(folder, table.FileName), name);
      if (!Stage(name, stream)) return false;
    }

    // A scale that gives no label information is backed up without its
    // label files.
    if (Device.ReadLabelInfo(stream)) {
      TLabelInfos& labels = Device.LabelInfos();
      if (!labels.LoadFlags(stream)) return false;
      for (size_t slot = 0; slot < labels.Flags.size(); ++slot) {
        if (labels.Flags[slot] == "0") continue;
        if (!ReceiveLabelBakMapData(Device, static_cast<int32_t>(slot), stream)) return false;
        AddBackupFile(Device, platform::JoinPath(folder, LabelFileName(slot)), name);
        if (!Stage(name, stream)) return false;
      }
    }

    zip.SetZipName(ZipFileName);
    return zip.Zip();
  } catch (...) {
    return false;
  }
}

void StopBackups() { Gate().SetStopping(true); }
void ResumeBackups() { Gate().SetStopping(false); }

}  // namespace tovem
