#pragma once
// One operation per data kind that a VIRI-link or cloud-served scale
// exchanges over the VIRI link: senders, receivers, commands without data,
// and the few request and exchange operations. Each names its command code
// and hands the stream to one transfer engine of the device; the task
// runners and the full backup call these and nothing below them.
//
// - Some senders run a first step (a clear) that must succeed; when it
//   fails nothing of the stream is sent.
// - The clears marked "raised" run under a reply time-out of 20000 ms: the
//   device's time-out is saved, raised for that one command and put back
//   whatever happens. A clear that a sender runs first keeps the normal
//   time-out unless it is one of the raised ones.
// - The label operations write the label number into parameter byte 0 of
//   their catalogue row before the transfer; the byte stays there until the
//   next label operation of the same command. A label number outside 0-255
//   cannot be carried by that byte and is refused: false, nothing sent.
// - Every receiver clears its output before the upload starts.
//
// All run in the task's thread and return the engine's result.
#include <cstdint>
#include <vector>

#include "data/datakind_route.h"

namespace tovem {

class TDeviceItem;

using TByteStream = std::vector<uint8_t>;

// The reply time-out of the slow commands, ms.
inline constexpr int32_t kRaisedTimeout = 20000;
// Label numbers the parameter byte can carry.
inline constexpr int32_t kMaxLabelNo = 255;

// Command codes of the data-kind operations.
namespace viri {
// senders
inline constexpr uint16_t kSendPLUData = 0x982E;
inline constexpr uint16_t kSendDiscount = 0x9811;
inline constexpr uint16_t kSendDepartment = 0x9814;
inline constexpr uint16_t kSendGroup = 0x9815;
inline constexpr uint16_t kSendCountry = 0x9819;
inline constexpr uint16_t kSendLabelAd = 0x983E;
inline constexpr uint16_t kSendHead = 0x983F;
inline constexpr uint16_t kSendFoot = 0x9840;
inline constexpr uint16_t kSendSlaughterHouse = 0x981A;
inline constexpr uint16_t kSendCuttinghall = 0x981D;
inline constexpr uint16_t kSendOrigin = 0x9816;
inline constexpr uint16_t kSendTraceability = 0x981B;
inline constexpr uint16_t kSendTraceabilityMap = 0x981C;
inline constexpr uint16_t kSendTaretbl = 0x9810;
inline constexpr uint16_t kSendSalemessage = 0x982A;
inline constexpr uint16_t kSendTextmessage = 0x9817;
inline constexpr uint16_t kSendFunctionKey = 0x9813;
inline constexpr uint16_t kSendHotkey = 0x9812;
inline constexpr uint16_t kSendIngredients = 0x9821;
inline constexpr uint16_t kSendCustomBarcode = 0x982D;
inline constexpr uint16_t kSendSystem = 0x9829;
inline constexpr uint16_t kSendNutrition = 0x9825;
inline constexpr uint16_t kSendNutritionInfo = 0x9834;
inline constexpr uint16_t kSendWeightUnit = 0x9823;
inline constexpr uint16_t kSendAdvertising = 0x9917;
inline constexpr uint16_t kSendChTrace = 0x983B;
inline constexpr uint16_t kSendChTraceMap = 0x983A;
inline constexpr uint16_t kSendChOrigin = 0x9835;
inline constexpr uint16_t kSendChBusent = 0x9837;
inline constexpr uint16_t kSendChMarket = 0x9838;
inline constexpr uint16_t kSendRX4Config = 0x9849;
inline constexpr uint16_t kSendLabelFormat = 0x981E;
inline constexpr uint16_t kSendLabelBakMap = 0x981F;
inline constexpr uint16_t kSendLabelBakMapData = 0x9820;
// first steps of senders, under the normal time-out
inline constexpr uint16_t kClearTraceability = 0x982F;
inline constexpr uint16_t kClearIngredients = 0x9832;
inline constexpr uint16_t kClearChTrace = 0x9839;
// receivers
inline constexpr uint16_t kReceiveSystem = 0x6028;
inline constexpr uint16_t kReceiveCustomBarcode = 0x602D;
inline constexpr uint16_t kReceiveIngredients = 0x6021;
inline constexpr uint16_t kReceiveHotkey = 0x6012;
inline constexpr uint16_t kReceiveTextmessage = 0x6017;
inline constexpr uint16_t kReceiveSalemessage = 0x6029;
inline constexpr uint16_t kReceiveTaretbl = 0x6010;
inline constexpr uint16_t kReceiveTraceability = 0x601B;
inline constexpr uint16_t kReceiveOrigin = 0x6016;
inline constexpr uint16_t kReceiveCuttinghall = 0x601D;
inline constexpr uint16_t kReceiveSlaughterHouse = 0x601A;
inline constexpr uint16_t kReceiveCountry = 0x6019;
inline constexpr uint16_t kReceiveGroup = 0x6015;
inline constexpr uint16_t kReceiveDepartment = 0x6014;
inline constexpr uint16_t kReceiveDiscount = 0x6011;
inline constexpr uint16_t kReceivePLUData = 0x602E;
inline constexpr uint16_t kReceiveNutrition = 0x6023;
inline constexpr uint16_t kReceiveNutritionInfo = 0x6032;
inline constexpr uint16_t kReceiveAccount = 0x6027;
inline constexpr uint16_t kReceiveLabelAd = 0x603E;
inline constexpr uint16_t kReceiveHead = 0x603F;
inline constexpr uint16_t kReceiveFoot = 0x6040;
inline constexpr uint16_t kReceiveFunctionKey = 0x6013;
inline constexpr uint16_t kReceiveWeightUnit = 0x6022;
inline constexpr uint16_t kReceiveLabelBakMapData = 0x6020;
// commands without data, under the raised time-out
inline constexpr uint16_t kClearPLUData = 0x9830;
inline constexpr uint16_t kClearMessageData = 0x9831;
inline constexpr uint16_t kClearNutrition = 0x9824;
inline constexpr uint16_t kDeleteChOrigin = 0x9836;
inline constexpr uint16_t kDeleteChTrace = 0x9839;
inline constexpr uint16_t kCheckRX4Config = 0xA005;
inline constexpr uint16_t kApplyRX4Config = 0xA006;
// exchanges
inline constexpr uint16_t kReceiveRX4List = 0xA004;
inline constexpr uint16_t kReceiveRX4File = 0x984A;
}  // namespace viri

// ------------------------------------------------------------------ senders
bool SendPLUData(TDeviceItem& Device, const TByteStream& Stream);
bool SendDiscount(TDeviceItem& Device, const TByteStream& Stream);
bool SendDepartment(TDeviceItem& Device, const TByteStream& Stream);
bool SendGroup(TDeviceItem& Device, const TByteStream& Stream);
bool SendCountry(TDeviceItem& Device, const TByteStream& Stream);
bool SendLabelAd(TDeviceItem& Device, const TByteStream& Stream);
bool SendHead(TDeviceItem& Device, const TByteStream& Stream);
bool SendFoot(TDeviceItem& Device, const TByteStream& Stream);
bool SendSlaughterHouse(TDeviceItem& Device, const TByteStream& Stream);
bool SendCuttinghall(TDeviceItem& Device, const TByteStream& Stream);
bool SendOrigin(TDeviceItem& Device, const TByteStream& Stream);
// Clears the traceability table first (0x982F, normal time-out).
bool SendTraceability(TDeviceItem& Device, const TByteStream& Stream);
bool SendTraceabilityMap(TDeviceItem& Device, const TByteStream& Stream);
bool SendTaretbl(TDeviceItem& Device, const TByteStream& Stream);
// Clears the sale messages first (ClearMessageData, raised time-out).
bool SendSalemessage(TDeviceItem& Device, const TByteStream& Stream);
bool SendTextmessage(TDeviceItem& Device, const TByteStream& Stream);
bool SendFunctionKey(TDeviceItem& Device, const TByteStream& Stream);
bool SendHotkey(TDeviceItem& Device, const TByteStream& Stream);
// Clears the ingredients first (0x9832, normal time-out).
bool SendIngredients(TDeviceItem& Device, const TByteStream& Stream);
bool SendCustomBarcode(TDeviceItem& Device, const TByteStream& Stream);
bool SendSystem(TDeviceItem& Device, const TByteStream& Stream);
bool SendNutrition(TDeviceItem& Device, const TByteStream& Stream);
bool SendNutritionInfo(TDeviceItem& Device, const TByteStream& Stream);
bool SendWeightUnit(TDeviceItem& Device, const TByteStream& Stream);
bool SendAdvertising(TDeviceItem& Device, const TByteStream& Stream);
// Clears the trace map and data first (0x9839, normal time-out).
bool SendChTrace(TDeviceItem& Device, const TByteStream& Stream);
bool SendChTraceMap(TDeviceItem& Device, const TByteStream& Stream);
bool SendChOrigin(TDeviceItem& Device, const TByteStream& Stream);
bool SendChBusent(TDeviceItem& Device, const TByteStream& Stream);
bool SendChMarket(TDeviceItem& Device, const TByteStream& Stream);
bool SendRX4Config(TDeviceItem& Device, const TByteStream& Stream);
bool SendLabelFormat(TDeviceItem& Device, int32_t LabelNo, const TByteStream& Stream);
bool SendLabelBakMap(TDeviceItem& Device, int32_t LabelNo, const TByteStream& Stream);
bool SendLabelBakMapData(TDeviceItem& Device, int32_t LabelNo, const TByteStream& Stream);
// The raw font and file commands: the caller's code.
bool SendByCommand(TDeviceItem& Device, uint16_t Code, const TByteStream& Stream);

// ---------------------------------------------------------------- receivers
// Stops after its first accepted block.
bool ReceiveSystem(TDeviceItem& Device, TByteStream& Output);
bool ReceiveCustomBarcode(TDeviceItem& Device, TByteStream& Output);
bool ReceiveIngredients(TDeviceItem& Device, TByteStream& Output);
bool ReceiveHotkey(TDeviceItem& Device, TByteStream& Output);
bool ReceiveTextmessage(TDeviceItem& Device, TByteStream& Output);
bool ReceiveSalemessage(TDeviceItem& Device, TByteStream& Output);
bool ReceiveTaretbl(TDeviceItem& Device, TByteStream& Output);
bool ReceiveTraceability(TDeviceItem& Device, TByteStream& Output);
bool ReceiveOrigin(TDeviceItem& Device, TByteStream& Output);
bool ReceiveCuttinghall(TDeviceItem& Device, TByteStream& Output);
bool ReceiveSlaughterHouse(TDeviceItem& Device, TByteStream& Output);
bool ReceiveCountry(TDeviceItem& Device, TByteStream& Output);
bool ReceiveGroup(TDeviceItem& Device, TByteStream& Output);
bool ReceiveDepartment(TDeviceItem& Device, TByteStream& Output);
bool ReceiveDiscount(TDeviceItem& Device, TByteStream& Output);
bool ReceivePLUData(TDeviceItem& Device, TByteStream& Output);
bool ReceiveNutrition(TDeviceItem& Device, TByteStream& Output);
bool ReceiveNutritionInfo(TDeviceItem& Device, TByteStream& Output);
bool ReceiveAccount(TDeviceItem& Device, TByteStream& Output);
bool ReceiveLabelAd(TDeviceItem& Device, TByteStream& Output);
bool ReceiveHead(TDeviceItem& Device, TByteStream& Output);
bool ReceiveFoot(TDeviceItem& Device, TByteStream& Output);
bool ReceiveFunctionKey(TDeviceItem& Device, TByteStream& Output);
bool ReceiveWeightUnit(TDeviceItem& Device, TByteStream& Output);
bool ReceiveLabelBakMapData(TDeviceItem& Device, int32_t LabelNo, TByteStream& Output);

// ------------------------------------------------- commands without data
// All under the raised time-out.
bool ClearPLUData(TDeviceItem& Device);
bool ClearMessageData(TDeviceItem& Device);
bool ClearNutrition(TDeviceItem& Device);
bool DeleteChOrigin(TDeviceItem& Device);
bool DeleteChTrace(TDeviceItem& Device);
// Mode 1: check the sent scale list for conflicts (0xA005); any other mode:
// apply the sent configuration (0xA006).
bool CommitRX4Config(TDeviceItem& Device, int32_t Mode);

// -------------------------------------------------- request and exchange
// The label information request is the device's own ReadLabelInfo.
//
// Mode 1: the list of supported scales (0xA004), every stored reply
// followed by one ";"; Stream's former content is not used. Mode 2:
// Stream's former content (the request header of a file) goes out with
// 0x984A and Stream receives what the scale returns; any other mode asks
// 0x984A without input.
bool ReceiveRX4Config(TDeviceItem& Device, TByteStream& Stream, int32_t Mode);

// The data-kind operation that moves a stream with a command code, for the
// task runner that reads the code from a data kind's routing row: the
// sender of a download command (with the first step it takes), the
// receiver of an upload command. Null for a code without one.
using TStreamSender = bool (*)(TDeviceItem& Device, const TByteStream& Stream);
using TStreamReceiver = bool (*)(TDeviceItem& Device, TByteStream& Output);
TStreamSender SenderFor(uint16_t Code);
TStreamReceiver ReceiverFor(uint16_t Code);
// The older scales' senders by the P-Bus command of their blocks, through
// the device's P-Bus connection (bus_transfers.cpp); null for any other.
TStreamSender BusSenderFor(uint16_t Command);
// The sender a routing row names: by VIRI command for the VIRI-link
// scales, by P-Bus block command for the older ones.
TStreamSender SenderFor(TRouteScale Scale, uint16_t Code);

// One command under the raised time-out: the device's time-out is saved,
// set to kRaisedTimeout, the command runs and the saved value is put back
// whatever happens.
bool RunRaisedCommand(TDeviceItem& Device, uint16_t Code);

}  // namespace tovem
