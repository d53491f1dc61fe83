/*
 * Carries each data kind between a stream and an open device by pairing one command code with one
 * call of the device's transfer engine. Plain senders and receivers are thin wrappers; the others
 * add a clear before the data, a label number in the command's catalogue row, a smaller accepted
 * reply or a longer time-out. Callers come in by function name, as the full backup does with its
 * table of receivers, or by code through the two lookups near the end. The device holds the state
 * that lasts between calls: its time-out, the catalogue rows and the exchange input buffer. Steps
 * on one device must therefore run one after the other, with each parameter set before its
 * transfer.
 */
#include "scale_comm/data_transfers.h"

#include "data/hotkey.h"
#include "scale_comm/device_item.h"
#include "scale_comm/viri_commands.h"
#include "scale_comm/viri_link.h"

namespace tovem {
namespace {

// Raises the device's reply time-out for the life of the object and puts
// the saved value back on every way out, exceptions included.
class RaisedTimeout {
 public:
  // The old value is read in the initialiser list, before the body overwrites it; reading it after
  // settimeout would save 20000 and make the raise permanent.
  explicit RaisedTimeout(TDeviceItem& device) : device_(device), saved_(device.timeout()) {
    device_.settimeout(kRaisedTimeout);
  }
  // Puts back the value seen at construction, so a time-out set by other code during the object's
  // life is overwritten here.
  ~RaisedTimeout() { device_.settimeout(saved_); }
  // Not copyable, because each copy would restore the time-out at its own end, and the first to go
  // would cut short the raise for the others.
  RaisedTimeout(const RaisedTimeout&) = delete;
  RaisedTimeout& operator=(const RaisedTimeout&) = delete;

 private:
  // Held by reference, so the device must outlive this object.
  TDeviceItem& device_;
  int32_t saved_;
};

// Puts the label number into parameter byte 0 of the command's row, where
// the engine takes it from. A number the byte cannot carry would reach
// another slot (256 is slot 0), so it is refused. A row missing from the
// catalogue is left to the engine, which reports it.
bool SetLabelParam(TDeviceItem& device, uint16_t code, int32_t label) {
  // The check has to come before the cast below, which keeps the low eight bits only: -1 would
  // turn into 255 and 257 into 1. Both ends of the range, 0 and 255, are accepted.
  if (label < 0 || label > kMaxLabelNo) return false;
  // The number is written into the row found for this code, so the transfer that follows must use
  // the same code to pick it up. True is returned even when no row is found; the caller then goes
  // on to the transfer, where the missing row is dealt with.
  if (TccViriCommand* row = device.Link().FindCommand(code)) row->SetParam(0, static_cast<uint8_t>(label));
  return true;
}

// Shared body of the plain receivers. Clearing first lets a caller reuse one stream for many
// uploads, as the backup does for all its tables, without the bytes of one table ending up in the
// next.
bool Receive(TDeviceItem& device, uint16_t code, TByteStream& output) {
  output.clear();
  return device.ReceiveStream(code, output);
}

}  // namespace

// The command's result is worked out before the local object is destroyed, so the whole command
// runs under the raised time-out and the caller gets the device back with its former one.
bool RunRaisedCommand(TDeviceItem& Device, uint16_t Code) {
  RaisedTimeout raised(Device);
  return Device.RunCommand(Code);
}

// ---------------------------------------------------------------- senders

bool SendPLUData(TDeviceItem& Device, const TByteStream& Stream) { return Device.SendStream(viri::kSendPLUData, Stream); }
bool SendDiscount(TDeviceItem& Device, const TByteStream& Stream) { return Device.SendStream(viri::kSendDiscount, Stream); }
bool SendDepartment(TDeviceItem& Device, const TByteStream& Stream) { return Device.SendStream(viri::kSendDepartment, Stream); }
bool SendGroup(TDeviceItem& Device, const TByteStream& Stream) { return Device.SendStream(viri::kSendGroup, Stream); }
bool SendCountry(TDeviceItem& Device, const TByteStream& Stream) { return Device.SendStream(viri::kSendCountry, Stream); }
bool SendLabelAd(TDeviceItem& Device, const TByteStream& Stream) { return Device.SendStream(viri::kSendLabelAd, Stream); }
bool SendHead(TDeviceItem& Device, const TByteStream& Stream) { return Device.SendStream(viri::kSendHead, Stream); }
bool SendFoot(TDeviceItem& Device, const TByteStream& Stream) { return Device.SendStream(viri::kSendFoot, Stream); }
bool SendSlaughterHouse(TDeviceItem& Device, const TByteStream& Stream) {
  return Device.SendStream(viri::kSendSlaughterHouse, Stream);
}
bool SendCuttinghall(TDeviceItem& Device, const TByteStream& Stream) {
  return Device.SendStream(viri::kSendCuttinghall, Stream);
}
bool SendOrigin(TDeviceItem& Device, const TByteStream& Stream) { return Device.SendStream(viri::kSendOrigin, Stream); }

// The clear goes straight to RunCommand and so keeps the device's current time-out. It is not
// undone when the send after it fails, so false can also mean that the clear has already been
// carried out.
bool SendTraceability(TDeviceItem& Device, const TByteStream& Stream) {
  if (!Device.RunCommand(viri::kClearTraceability)) return false;
  return Device.SendStream(viri::kSendTraceability, Stream);
}

bool SendTraceabilityMap(TDeviceItem& Device, const TByteStream& Stream) {
  return Device.SendStream(viri::kSendTraceabilityMap, Stream);
}
bool SendTaretbl(TDeviceItem& Device, const TByteStream& Stream) { return Device.SendStream(viri::kSendTaretbl, Stream); }

// ClearMessageData raises the time-out for the clear alone. It is back at its former value before
// the stream is sent, so the data blocks run under the normal one.
bool SendSalemessage(TDeviceItem& Device, const TByteStream& Stream) {
  if (!ClearMessageData(Device)) return false;
  return Device.SendStream(viri::kSendSalemessage, Stream);
}

bool SendTextmessage(TDeviceItem& Device, const TByteStream& Stream) {
  return Device.SendStream(viri::kSendTextmessage, Stream);
}
bool SendFunctionKey(TDeviceItem& Device, const TByteStream& Stream) {
  return Device.SendStream(viri::kSendFunctionKey, Stream);
}
bool SendHotkey(TDeviceItem& Device, const TByteStream& Stream) { return Device.SendStream(viri::kSendHotkey, Stream); }

// Same order as SendTraceability: clear under the current time-out, then send, and a failed clear
// stops before any data goes out.
bool SendIngredients(TDeviceItem& Device, const TByteStream& Stream) {
  if (!Device.RunCommand(viri::kClearIngredients)) return false;
  return Device.SendStream(viri::kSendIngredients, Stream);
}

bool SendCustomBarcode(TDeviceItem& Device, const TByteStream& Stream) {
  return Device.SendStream(viri::kSendCustomBarcode, Stream);
}
bool SendSystem(TDeviceItem& Device, const TByteStream& Stream) { return Device.SendStream(viri::kSendSystem, Stream); }
bool SendNutrition(TDeviceItem& Device, const TByteStream& Stream) {
  return Device.SendStream(viri::kSendNutrition, Stream);
}
bool SendNutritionInfo(TDeviceItem& Device, const TByteStream& Stream) {
  return Device.SendStream(viri::kSendNutritionInfo, Stream);
}
bool SendWeightUnit(TDeviceItem& Device, const TByteStream& Stream) {
  return Device.SendStream(viri::kSendWeightUnit, Stream);
}
bool SendAdvertising(TDeviceItem& Device, const TByteStream& Stream) {
  return Device.SendStream(viri::kSendAdvertising, Stream);
}

// The clear has the same code, 0x9839, as DeleteChTrace, but runs here under the device's current
// time-out instead of the raised one.
bool SendChTrace(TDeviceItem& Device, const TByteStream& Stream) {
  if (!Device.RunCommand(viri::kClearChTrace)) return false;
  return Device.SendStream(viri::kSendChTrace, Stream);
}

bool SendChTraceMap(TDeviceItem& Device, const TByteStream& Stream) {
  return Device.SendStream(viri::kSendChTraceMap, Stream);
}
bool SendChOrigin(TDeviceItem& Device, const TByteStream& Stream) { return Device.SendStream(viri::kSendChOrigin, Stream); }
bool SendChBusent(TDeviceItem& Device, const TByteStream& Stream) { return Device.SendStream(viri::kSendChBusent, Stream); }
bool SendChMarket(TDeviceItem& Device, const TByteStream& Stream) { return Device.SendStream(viri::kSendChMarket, Stream); }
bool SendRX4Config(TDeviceItem& Device, const TByteStream& Stream) {
  return Device.SendStream(viri::kSendRX4Config, Stream);
}

// The engine call has no argument for the label, so the number travels in the command's row. Both
// calls must name the same code; with two different ones the transfer would go out with whatever
// label its own row last held.
bool SendLabelFormat(TDeviceItem& Device, int32_t LabelNo, const TByteStream& Stream) {
  if (!SetLabelParam(Device, viri::kSendLabelFormat, LabelNo)) return false;
  return Device.SendStream(viri::kSendLabelFormat, Stream);
}

bool SendLabelBakMap(TDeviceItem& Device, int32_t LabelNo, const TByteStream& Stream) {
  if (!SetLabelParam(Device, viri::kSendLabelBakMap, LabelNo)) return false;
  return Device.SendStream(viri::kSendLabelBakMap, Stream);
}

// Each of the three label senders writes to the row of its own code, so a number set for one does
// not change the label of another.
bool SendLabelBakMapData(TDeviceItem& Device, int32_t LabelNo, const TByteStream& Stream) {
  if (!SetLabelParam(Device, viri::kSendLabelBakMapData, LabelNo)) return false;
  return Device.SendStream(viri::kSendLabelBakMapData, Stream);
}

// Sends under the given code and nothing more. A code whose named sender clears first, such as
// 0x981B, goes out here without that clear; SenderFor returns the sender that includes it.
bool SendByCommand(TDeviceItem& Device, uint16_t Code, const TByteStream& Stream) {
  return Device.SendStream(Code, Stream);
}

// ---------------------------------------------------------------- receivers

bool ReceiveSystem(TDeviceItem& Device, TByteStream& Output) { return Receive(Device, viri::kReceiveSystem, Output); }
bool ReceiveCustomBarcode(TDeviceItem& Device, TByteStream& Output) {
  return Receive(Device, viri::kReceiveCustomBarcode, Output);
}
bool ReceiveIngredients(TDeviceItem& Device, TByteStream& Output) {
  return Receive(Device, viri::kReceiveIngredients, Output);
}
bool ReceiveHotkey(TDeviceItem& Device, TByteStream& Output) {
  // A scale sends one or two keys as a reply of 4 or 8 bytes, below the
  // row's 10.
  Output.clear();
  // The size of one key record is passed along in place of the row's limit, so a reply holding a
  // single key still counts as data. Taking it from the record table keeps it in step with the key
  // layout.
  return Device.ReceiveStream(viri::kReceiveHotkey, Output, static_cast<size_t>(THotkeyitem::Table().RecordSize()));
}
bool ReceiveTextmessage(TDeviceItem& Device, TByteStream& Output) {
  return Receive(Device, viri::kReceiveTextmessage, Output);
}
bool ReceiveSalemessage(TDeviceItem& Device, TByteStream& Output) {
  return Receive(Device, viri::kReceiveSalemessage, Output);
}
bool ReceiveTaretbl(TDeviceItem& Device, TByteStream& Output) { return Receive(Device, viri::kReceiveTaretbl, Output); }
bool ReceiveTraceability(TDeviceItem& Device, TByteStream& Output) {
  return Receive(Device, viri::kReceiveTraceability, Output);
}
bool ReceiveOrigin(TDeviceItem& Device, TByteStream& Output) { return Receive(Device, viri::kReceiveOrigin, Output); }
bool ReceiveCuttinghall(TDeviceItem& Device, TByteStream& Output) {
  return Receive(Device, viri::kReceiveCuttinghall, Output);
}
bool ReceiveSlaughterHouse(TDeviceItem& Device, TByteStream& Output) {
  return Receive(Device, viri::kReceiveSlaughterHouse, Output);
}
bool ReceiveCountry(TDeviceItem& Device, TByteStream& Output) { return Receive(Device, viri::kReceiveCountry, Output); }
bool ReceiveGroup(TDeviceItem& Device, TByteStream& Output) { return Receive(Device, viri::kReceiveGroup, Output); }
bool ReceiveDepartment(TDeviceItem& Device, TByteStream& Output) {
  return Receive(Device, viri::kReceiveDepartment, Output);
}
bool ReceiveDiscount(TDeviceItem& Device, TByteStream& Output) {
  return Receive(Device, viri::kReceiveDiscount, Output);
}
bool ReceivePLUData(TDeviceItem& Device, TByteStream& Output) { return Receive(Device, viri::kReceivePLUData, Output); }
bool ReceiveNutrition(TDeviceItem& Device, TByteStream& Output) {
  return Receive(Device, viri::kReceiveNutrition, Output);
}
bool ReceiveNutritionInfo(TDeviceItem& Device, TByteStream& Output) {
  return Receive(Device, viri::kReceiveNutritionInfo, Output);
}
bool ReceiveAccount(TDeviceItem& Device, TByteStream& Output) { return Receive(Device, viri::kReceiveAccount, Output); }
bool ReceiveLabelAd(TDeviceItem& Device, TByteStream& Output) { return Receive(Device, viri::kReceiveLabelAd, Output); }
bool ReceiveHead(TDeviceItem& Device, TByteStream& Output) { return Receive(Device, viri::kReceiveHead, Output); }
bool ReceiveFoot(TDeviceItem& Device, TByteStream& Output) { return Receive(Device, viri::kReceiveFoot, Output); }
bool ReceiveFunctionKey(TDeviceItem& Device, TByteStream& Output) {
  return Receive(Device, viri::kReceiveFunctionKey, Output);
}
bool ReceiveWeightUnit(TDeviceItem& Device, TByteStream& Output) {
  return Receive(Device, viri::kReceiveWeightUnit, Output);
}

// The output is emptied before the label is checked, so a refused number leaves an empty stream
// and not the previous label's data. The backup passes its slot index as LabelNo, and a false from
// here ends the whole backup.
bool ReceiveLabelBakMapData(TDeviceItem& Device, int32_t LabelNo, TByteStream& Output) {
  Output.clear();
  if (!SetLabelParam(Device, viri::kReceiveLabelBakMapData, LabelNo)) return false;
  return Device.ReceiveStream(viri::kReceiveLabelBakMapData, Output);
}

// ---------------------------------------------------------------- commands

bool ClearPLUData(TDeviceItem& Device) { return RunRaisedCommand(Device, viri::kClearPLUData); }
// Also the first step of SendSalemessage, so a change here affects that sender too.
bool ClearMessageData(TDeviceItem& Device) { return RunRaisedCommand(Device, viri::kClearMessageData); }
bool ClearNutrition(TDeviceItem& Device) { return RunRaisedCommand(Device, viri::kClearNutrition); }
bool DeleteChOrigin(TDeviceItem& Device) { return RunRaisedCommand(Device, viri::kDeleteChOrigin); }
bool DeleteChTrace(TDeviceItem& Device) { return RunRaisedCommand(Device, viri::kDeleteChTrace); }

// Only exactly 1 selects the check; 0, 2 and any other value apply the configuration.
bool CommitRX4Config(TDeviceItem& Device, int32_t Mode) {
  return RunRaisedCommand(Device, Mode == 1 ? viri::kCheckRX4Config : viri::kApplyRX4Config);
}

// ---------------------------------------------------------------- exchanges

bool ReceiveRX4Config(TDeviceItem& Device, TByteStream& Stream, int32_t Mode) {
  // The input buffer belongs to the device and is reused between exchanges, so it is emptied
  // first; otherwise bytes of an earlier request could go out again in a mode that sends none.
  TByteStream& input = Device.ExchangeInput();
  input.clear();
  // Stream is both request and answer, so its content must be copied out before the clear below.
  // With a 12-byte header in mode 2, input gets the 12 bytes and Stream starts the exchange empty;
  // the other way round, an empty request would be sent.
  if (Mode == 2) input.assign(Stream.begin(), Stream.end());
  Stream.clear();
  // The separator is given for the list only. The file request passes none, so no extra bytes are
  // asked for between the parts of a file.
  if (Mode == 1) return Device.ExchangeStream(viri::kReceiveRX4List, Stream, ';', input);
  return Device.ExchangeStream(viri::kReceiveRX4File, Stream, std::nullopt, input);
}

// ---------------------------------------------------------------- by code

TStreamSender SenderFor(uint16_t Code) {
  // The rows point to the named senders, not to bare codes, so a lookup by code keeps the clears
  // they run first. The label senders take a label number as well and do not fit this function
  // type; their codes 0x981E, 0x981F and 0x9820 therefore give null.
  static const struct {
    uint16_t code;
    TStreamSender send;
  } senders[] = {
      {viri::kSendPLUData, SendPLUData},
      {viri::kSendDiscount, SendDiscount},
      {viri::kSendDepartment, SendDepartment},
      {viri::kSendGroup, SendGroup},
      {viri::kSendCountry, SendCountry},
      {viri::kSendLabelAd, SendLabelAd},
      {viri::kSendHead, SendHead},
      {viri::kSendFoot, SendFoot},
      {viri::kSendSlaughterHouse, SendSlaughterHouse},
      {viri::kSendCuttinghall, SendCuttinghall},
      {viri::kSendOrigin, SendOrigin},
      {viri::kSendTraceability, SendTraceability},
      {viri::kSendTraceabilityMap, SendTraceabilityMap},
      {viri::kSendTaretbl, SendTaretbl},
      {viri::kSendSalemessage, SendSalemessage},
      {viri::kSendTextmessage, SendTextmessage},
      {viri::kSendFunctionKey, SendFunctionKey},
      {viri::kSendHotkey, SendHotkey},
      {viri::kSendIngredients, SendIngredients},
      {viri::kSendCustomBarcode, SendCustomBarcode},
      {viri::kSendSystem, SendSystem},
      {viri::kSendNutrition, SendNutrition},
      {viri::kSendNutritionInfo, SendNutritionInfo},
      {viri::kSendWeightUnit, SendWeightUnit},
      {viri::kSendAdvertising, SendAdvertising},
      {viri::kSendChTrace, SendChTrace},
      {viri::kSendChTraceMap, SendChTraceMap},
      {viri::kSendChOrigin, SendChOrigin},
      {viri::kSendChBusent, SendChBusent},
      {viri::kSendChMarket, SendChMarket},
      {viri::kSendRX4Config, SendRX4Config},
  };
  // The codes in the table are distinct, so the order of the rows does not matter. For example,
  // 0x982A gives SendSalemessage with its clear, while 0x982F, a clear without data, matches no
  // row.
  for (const auto& s : senders) {
    if (s.code == Code) return s.send;
  }
  // Callers must test for null before they call through the result.
  return nullptr;
}

// Counterpart of SenderFor for uploads. Code 0x6012 leads to ReceiveHotkey and so keeps its
// smaller accepted reply. The label upload 0x6020 and the exchange codes 0xA004 and 0x984A have no
// row, since their functions need a label number or a mode; they give null.
TStreamReceiver ReceiverFor(uint16_t Code) {
  static const struct {
    uint16_t code;
    TStreamReceiver receive;
  } receivers[] = {
      {viri::kReceiveSystem, ReceiveSystem},
      {viri::kReceiveCustomBarcode, ReceiveCustomBarcode},
      {viri::kReceiveIngredients, ReceiveIngredients},
      {viri::kReceiveHotkey, ReceiveHotkey},
      {viri::kReceiveTextmessage, ReceiveTextmessage},
      {viri::kReceiveSalemessage, ReceiveSalemessage},
      {viri::kReceiveTaretbl, ReceiveTaretbl},
      {viri::kReceiveTraceability, ReceiveTraceability},
      {viri::kReceiveOrigin, ReceiveOrigin},
      {viri::kReceiveCuttinghall, ReceiveCuttinghall},
      {viri::kReceiveSlaughterHouse, ReceiveSlaughterHouse},
      {viri::kReceiveCountry, ReceiveCountry},
      {viri::kReceiveGroup, ReceiveGroup},
      {viri::kReceiveDepartment, ReceiveDepartment},
      {viri::kReceiveDiscount, ReceiveDiscount},
      {viri::kReceivePLUData, ReceivePLUData},
      {viri::kReceiveNutrition, ReceiveNutrition},
      {viri::kReceiveNutritionInfo, ReceiveNutritionInfo},
      {viri::kReceiveAccount, ReceiveAccount},
      {viri::kReceiveLabelAd, ReceiveLabelAd},
      {viri::kReceiveHead, ReceiveHead},
      {viri::kReceiveFoot, ReceiveFoot},
      {viri::kReceiveFunctionKey, ReceiveFunctionKey},
      {viri::kReceiveWeightUnit, ReceiveWeightUnit},
  };
  for (const auto& r : receivers) {
    if (r.code == Code) return r.receive;
  }
  return nullptr;
}

}  // namespace tovem
