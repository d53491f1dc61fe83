#pragma once
// The PLU nutrition tables: one host line per nutrition row; consecutive
// rows with the same PLU number make one 512-byte block of the scale's
// nutrition file, an 84-byte head (PLU number, description, serving texts,
// element count) followed by 16-byte rows. The kind has no upload form: no
// record decodes and the export writes no file.
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "data/datakind_table.h"

namespace tovem {

class TNutritionItem : public TKindItem<TNutritionItem> {
 public:
  // One row as a 100-byte record: the block's head (0-83) and the row as
  // it stands first in a block (84-99). The block builder takes the head
  // from the first row of a block and the row part from every row.
  static const TKindTable<TNutritionItem>& Table();

  TNutritionItem() { BufferLength = 64; }
  // Neither the framework's builder nor its reader handle this kind.
  bool EncodeRecord(std::vector<uint8_t>& Buffer) override;
  bool DecodeRecord(std::span<uint8_t> Buffer) override;

  std::string PLUNo;
  std::string des;
  std::string servingsize;
  std::string servingper;
  int32_t EleCount = 0;
  int32_t ElementID = 0;
  double Value = 0;
  double per = 0;
  int32_t NextTblIdx = 0;
  int32_t nMainID = 0;
  int32_t OffSet = 0;
  std::string sUnit;
  std::string sCaption;
};

class TNutritionItems : public TKindCollection<TNutritionItem> {
 public:
  // The nutrition file from the rows (the kind's image). False, with an
  // empty image, when a row does not encode or a PLU has more rows than its
  // block holds.
  bool BuildNutritionImage();
  // No file is written: the kind has no export.
  bool SaveToText(const std::string& FileName, const TRegionalFormat& fmt) override;
  void FillLines(const TRegionalFormat& fmt) override { Lines.clear(); }

  static constexpr size_t kBlockSize = 512;
  static constexpr size_t kHeadSize = 84;
  static constexpr size_t kRowSize = 16;
  // 26 whole rows and a 27th whose unused tail is cut by the block's end.
  static constexpr int32_t kMaxRows = 27;
};

}  // namespace tovem
