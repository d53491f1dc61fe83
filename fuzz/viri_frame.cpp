// Unpacking and stream splitting of VIRI frames on arbitrary bytes: neither
// may read or write outside its input, and what they take must be coherent.
#include <cstdint>
#include <cstdlib>
#include <span>
#include <vector>

#include "scale_comm/viri_frame.h"

using namespace tovem;

namespace {

void Require(bool ok) {
  if (!ok) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  const uint8_t mode = data[0];
  const std::span<const uint8_t> bytes(data + 1, size - 1);

  // Unpack, with a count that may overstate or understate the input.
  THecrprotocol f;
  f.Chksum = (mode & 1) != 0;
  const int32_t slack = static_cast<int8_t>(mode & 0xF0) / 16;
  f.ALength = static_cast<int32_t>(bytes.size()) + slack;
  const bool taken = f.Unpack(bytes);
  Require(taken == (f.ErrorID == kViriErrNone));
  if (taken) {
    Require(f.ALength >= 0 && static_cast<size_t>(f.ALength) + (f.ALength ? 15 : 13) <= bytes.size());
    if (f.ALength > 0) Require(f.RevBuffer.size() == static_cast<size_t>(f.ALength));
    // Packing what was taken and unpacking it with checking gives it back.
    THecrprotocol again;
    again.machineid = f.machineid;
    again.command = f.command;
    again.Address = f.Address;
    again.Option = f.Option;
    again.ALength = f.ALength;
    const uint8_t para[1] = {static_cast<uint8_t>(f.ParaVal)};
    std::vector<uint8_t> packed;
    const int32_t n = again.Pack(f.RevBuffer, para, packed);
    Require(n == (f.ALength ? f.ALength + 15 : 13) && packed.size() == static_cast<size_t>(n));
    THecrprotocol back;
    back.Chksum = true;
    back.ALength = n;
    Require(back.Unpack(packed));
    Require(back.machineid == f.machineid && back.command == f.command &&
            back.Address == f.Address && back.ALength == f.ALength && back.Option == f.Option);
    if (f.ALength > 0) Require(back.RevBuffer == f.RevBuffer);
  }

  // Split the whole stream, and a shorter piece of it: the piece yields the
  // first units of the whole, as the serial receive handler relies on when
  // it splits a growing stream again.
  THecrprotocols items;
  items.Chksum = (mode & 2) != 0;
  size_t stop = 0;
  Require(items.SplitStream(bytes, &stop) == 2);
  Require(stop <= bytes.size());
  const size_t cut = bytes.empty() ? 0 : (static_cast<size_t>(mode) * 131) % (bytes.size() + 1);
  THecrprotocols prefix;
  prefix.Chksum = items.Chksum;
  size_t stop2 = 0;
  prefix.SplitStream(bytes.first(cut), &stop2);
  Require(stop2 <= cut && prefix.Count() <= items.Count());
  for (int32_t i = 0; i < prefix.Count(); ++i) {
    const THecrprotocol& a = prefix.GetItem(i);
    const THecrprotocol& b = items.GetItem(i);
    Require(a.command == b.command && a.ALength == b.ALength && a.Log == b.Log);
  }
  for (int32_t i = 0; i < items.Count(); ++i) {
    const THecrprotocol& it = items.GetItem(i);
    if (it.command != 0 || it.ErrorID == kViriErrNone) {
      Require(it.ALength >= 0 && it.ALength <= kViriSplitMaxData);
    }
    if (items.Chksum && it.Log.rfind("UnPackage:", 0) == 0) Require(it.ErrorID == kViriErrNone);
  }
  return 0;
}
