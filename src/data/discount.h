#pragma once
// The time discount table of the VIRI-link and cloud-served scales: rules
// with a type, a period, weight and amount bounds, a discount and a flag.
// The image is a 128-byte head block carrying "TIMEDISCTBL", then 42-byte
// records in pages of three followed by two zero bytes. Rules are known on
// the scale by their position; the host's rule number (`id`) stays on the
// host side.
#include <cstdint>
#include <span>
#include <string>

#include "data/datakind_table.h"

namespace tovem {

class TDiscountItem : public TKindItem<TDiscountItem> {
 public:
  static const TKindTable& Table();

  int32_t itype = 0;
  TDateTime SDateTime;
  TDateTime EDateTime;
  double MinWeight = 0;
  double MaxWeight = 0;
  double MinAmt = 0;
  double MaxAmt = 0;
  int32_t discount = 0;
  double discountAmt = 0;
  int32_t flag = 0;
  int32_t id = 0;
};

// The head block in front of the rules.
class TDiscountHead : public TKindItem<TDiscountHead> {
 public:
  static const TKindTable& Table();
  std::string head;
};

class TDiscountItems : public TKindCollection<TDiscountItem> {
 public:
  // The head block, then every rule that encodes, two zero bytes after
  // every third record appended.
  bool BuildRecords(const TDeviceInformation& Info) override;
  // The head block is skipped unread (its text is not compared); the rules
  // follow in pages (bytes 254-255 zero) or back to back, whichever the
  // image has. A rule that does not decode (an all-zero record) is dropped.
  bool LoadRecords(std::span<const uint8_t> Source) override;

  TDiscountHead DiscountHead;

  static constexpr int32_t kHeadSize = 128;
  static constexpr int32_t kRecordsPerPage = 3;
  static constexpr int32_t kPagePadding = 2;
};

}  // namespace tovem
