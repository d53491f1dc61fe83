// The older scales' senders, reached by the routing rows of the kinds that
// live in the runner's TOldFilemanager: each hands the kind's image to the
// device's P-Bus connection, which cuts it into the blocks of its command.
#include "scale_comm/data_transfers.h"
#include "scale_comm/device_item.h"
#include "scale_comm/pbus_frame.h"
#include "scale_comm/pbus_scale.h"

namespace tovem {

TStreamSender BusSenderFor(uint16_t Command) {
  switch (Command) {
    case pbus::kPLUBlock:
      return [](TDeviceItem& Device, const TByteStream& Stream) { return Device.Busscale().SendPLUData(Stream); };
    case pbus::kDiscountBlock:
      return [](TDeviceItem& Device, const TByteStream& Stream) { return Device.Busscale().SendDiscount(Stream); };
    case pbus::kMessageBlock:
      return [](TDeviceItem& Device, const TByteStream& Stream) {
        return Device.Busscale().SendSalemessage(Stream);
      };
    case pbus::kHotkeyBlock:
      return [](TDeviceItem& Device, const TByteStream& Stream) { return Device.Busscale().SendHotkey(Stream); };
    default:
      return nullptr;
  }
}

TStreamSender SenderFor(TRouteScale Scale, uint16_t Code) {
  return Scale == rsBus ? BusSenderFor(Code) : SenderFor(Code);
}

}  // namespace tovem
