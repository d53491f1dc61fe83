/*
 * Sorts unpacked frames by command code into notifications, replies and errors, and packs the
 * acknowledgement for a notification.
 */
#include "scale_comm/viri_channel.h"

#include <algorithm>

namespace tovem {

TViriNotice NoticeOf(const THecrprotocol& f) {
  if (f.Option == poScale && f.command == kViriScaleNotify) return TViriNotice::kScale;
  if (f.Option == poOpBox && f.command == kViriOpBoxNotify) return TViriNotice::kOpBox;
  return TViriNotice::kNone;
}

std::vector<uint8_t> DataOf(const THecrprotocol& f) {
  // ALength is a signed field that can differ from the buffer's size, so the count is clamped at
  // both ends; a negative length gives no bytes.
  const size_t n = std::min(static_cast<size_t>(std::max<int32_t>(f.ALength, 0)), f.RevBuffer.size());
  return std::vector<uint8_t>(f.RevBuffer.begin(), f.RevBuffer.begin() + static_cast<ptrdiff_t>(n));
}

bool MatchReply(const TccViriCommand& current, const THecrprotocol& f, int32_t& scale_code) {
  scale_code = -1;
  if (f.command == kViriErrorReply) {
    // Unpack leaves RevBuffer untouched when a frame has no data, so ALength is tested too, or old
    // bytes could pass as a code. Data 00 45 01 02 gives 1 * 256 + 2 = 258.
    if (f.ALength >= 4 && f.RevBuffer.size() >= 4 && f.RevBuffer[1] == 0x45)
      scale_code = f.RevBuffer[2] * 256 + f.RevBuffer[3];
    return false;
  }
  switch (current.Status) {
    case ifUpload:
      return f.command == current.Command || f.command == kViriAck;
    case ifDownload:
    case ifConnection:
      return f.command == kViriAck;
    default:
      return false;
  }
}

std::vector<uint8_t> PackAck(THecrprotocol& frame, const std::string& machine_id) {
  frame.command = kViriAck;
  frame.Address = 0;
  // From here DataOf gives nothing for this frame, so its data must be taken before the call.
  frame.ALength = 0;
  frame.machineid = machine_id;
  frame.Option = poScale;
  std::vector<uint8_t> bytes;
  frame.Pack({}, {}, bytes);
  return bytes;
}

}  // namespace tovem
