// Field-by-field encoding and decoding of 512-byte records laid out like the
// PLU record: the baseline for the record coders of the data kinds.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "data/tovemencode.h"

using namespace tovem;

namespace {

// Measures how fast TTovemencode writes and reads whole records field by field, and how fast it
// computes a CRC over one block. A table gives each field's place and coding, and both record
// benchmarks walk it beside a list of values that matches it entry by entry. The values are made
// once and shared, which keeps their cost out of the timed loops. Encoding clears and refills its
// buffer in every iteration; decoding fills its own once beforehand and then only reads it.
constexpr int kRecords = 100000;
constexpr int32_t kRecordSize = 512;

struct TField {
  int32_t Offset = 0;
  int32_t Len = 0;
  TFieldCode Code = fcBcd;
  // Table rows may stop early and take the defaults: {5, 8, fcBcdPadF} gets 0 decimals and
  // fmDefault.
  int32_t Decimals = 0;
  TFieldMode Mode = fmDefault;
};

// offset, width, code, decimals, mode
const TField kLayout[] = {
    {0, 3, fcBcd, 0, fmChecked},     {3, 1, fcBcd, 0, fmChecked},
    {4, 1, fcBcd, 0, fmChecked},     {5, 8, fcBcdPadF},
    {13, 40, fcText},                {53, 40, fcText},
    {93, 40, fcText},                {133, 1, fcInteger},
    {134, 1, fcInteger},             {135, 1, fcInteger},
    {136, 1, fcInteger},             {137, 1, fcInteger},
    {138, 6, fcBcd, 0, fmChecked},   {144, 2, fcInteger},
    {146, 1, fcInteger},             {147, 1, fcInteger},
    {148, 4, fcBcd, 0, fmChecked},   {152, 1, fcInteger},
    {153, 1, fcInteger},             {154, 1, fcInteger},
    {155, 1, fcInteger},             {156, 1, fcInteger},
    {157, 1, fcInteger},             {158, 1, fcInteger},
    {159, 1, fcInteger},             {160, 1, fcInteger},
    {161, 6, fcDateTimeYYYY},        {167, 2, fcInteger},
    {169, 1, fcInteger},             {170, 1, fcInteger},
    {171, 2, fcInteger},             {173, 2, fcInteger},
    {175, 2, fcInteger},             {177, 2, fcBcd, 0, fmChecked},
    {179, 4, fcBcd, 0, fmChecked},   {183, 2, fcInteger, 2},
    {185, 2, fcInteger, 2},          {191, 2, fcInteger},
    {193, 1, fcInteger},             {194, 1, fcInteger},
    {195, 1, fcInteger},             {196, 1, fcInteger},
    {197, 4, fcInteger, 2},          {201, 3, fcBcd, 0, fmChecked},
    {204, 2, fcInteger},             {206, 4, fcBcd, 0, fmChecked},
};
// The rows leave bytes 187 to 190 and everything from 210 on uncovered, so no field writes there.
constexpr size_t kFields = sizeof kLayout / sizeof kLayout[0];

// Pushes one value per row in table order, so that values[f] belongs to kLayout[f]; the same i
// gives the same values.
std::vector<TFieldValue> ValuesFor(int i) {
  std::vector<TFieldValue> v;
  v.reserve(kFields);
  for (const TField& f : kLayout) {
    switch (f.Code) {
      case fcText: v.emplace_back("Item name " + std::to_string(i % 9973)); break;
      // The sum stays between 100000 and 999999, so the string is always 16 digits long, two for
      // each of the field's 8 bytes.
      case fcBcdPadF: v.emplace_back("0000002000" + std::to_string(100000 + i % 900000)); break;
      case fcDateTimeYYYY: v.emplace_back(TDateTime{45429.5 + i % 1000}); break;
      case fcInteger:
        // With decimals the value moves in quarters from 0 to 24.75, so two places hold it
        // exactly: i = 97 gives 24.25. Without them, one-byte fields stay below 200 and wider ones
        // below 30000.
        v.emplace_back(f.Decimals ? (i % 100) / 4.0 : static_cast<double>(i % (f.Len == 1 ? 200 : 30000)));
        break;
      default: v.emplace_back(static_cast<int64_t>(i % (f.Len == 1 ? 99 : 999999))); break;
    }
  }
  return v;
}

const std::vector<std::vector<TFieldValue>>& Inputs() {
  static const std::vector<std::vector<TFieldValue>> inputs = [] {
    std::vector<std::vector<TFieldValue>> all;
    all.reserve(1000);
    // The step of 97 spreads 1,000 sets over 0 to 96,903, so neighbouring records differ in more
    // than their last digit.
    for (int i = 0; i < 1000; ++i) all.push_back(ValuesFor(i * 97));
    return all;
  }();
  return inputs;
}

void BM_EncodeRecords(benchmark::State& state) {
  const auto& inputs = Inputs();
  TTovemencode codec(TRegionalFormat::Iso());
  codec.Unsigned = 1;
  std::vector<uint8_t> stream(static_cast<size_t>(kRecords) * kRecordSize);
  for (auto _ : state) {
    for (int r = 0; r < kRecords; ++r) {
      const std::span<uint8_t> rec(stream.data() + static_cast<size_t>(r) * kRecordSize, kRecordSize);
      // The buffer still holds the previous iteration's records; clearing is part of the timed
      // work.
      std::fill(rec.begin(), rec.end(), 0);
      const auto& values = inputs[static_cast<size_t>(r) % inputs.size()];
      int32_t pos = 0;
      bool ok = true;
      for (size_t f = 0; f < kFields; ++f) {
        // The position comes from the table for every field, so nothing carries over from the
        // field before.
        pos = kLayout[f].Offset;
        // &= does not short-circuit, so a false result does not spare the remaining fields their
        // work.
        ok &= codec.Encode(kLayout[f].Code, values[f], rec, pos, kLayout[f].Len, kLayout[f].Decimals,
                           kLayout[f].Mode);
      }
      benchmark::DoNotOptimize(ok);
    }
    // Makes the compiler treat the buffer as read, so the writes into it cannot be dropped.
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations() * kRecords);
  state.SetBytesProcessed(state.iterations() * kRecords * kRecordSize);
}

void BM_DecodeRecords(benchmark::State& state) {
  const auto& inputs = Inputs();
  TTovemencode codec(TRegionalFormat::Iso());
  codec.Unsigned = 1;
  std::vector<uint8_t> stream(static_cast<size_t>(kRecords) * kRecordSize);
  // Untimed preparation; the new vector is already zero, so the records need no clearing here.
  for (int r = 0; r < kRecords; ++r) {
    const std::span<uint8_t> rec(stream.data() + static_cast<size_t>(r) * kRecordSize, kRecordSize);
    const auto& values = inputs[static_cast<size_t>(r) % inputs.size()];
    for (size_t f = 0; f < kFields; ++f) {
      int32_t pos = kLayout[f].Offset;
      codec.Encode(kLayout[f].Code, values[f], rec, pos, kLayout[f].Len, kLayout[f].Decimals, kLayout[f].Mode);
    }
  }
  // One slot per field, reused for every record.
  std::vector<TFieldValue> out(kFields);
  for (auto _ : state) {
    for (int r = 0; r < kRecords; ++r) {
      const std::span<const uint8_t> rec(stream.data() + static_cast<size_t>(r) * kRecordSize, kRecordSize);
      int32_t pos = 0;
      bool ok = true;
      for (size_t f = 0; f < kFields; ++f) {
        pos = kLayout[f].Offset;
        ok &= codec.Decode(kLayout[f].Code, rec, pos, kLayout[f].Len, kLayout[f].Decimals, out[f],
                           kLayout[f].Mode);
      }
      benchmark::DoNotOptimize(ok);
      benchmark::DoNotOptimize(out.data());
    }
  }
  state.SetItemsProcessed(state.iterations() * kRecords);
  state.SetBytesProcessed(state.iterations() * kRecords * kRecordSize);
}

void BM_Crc16Block(benchmark::State& state) {
  std::vector<uint8_t> block(512);
  // The cast keeps the low byte: i = 9 gives 279, stored as 23.
  for (size_t i = 0; i < block.size(); ++i) block[i] = static_cast<uint8_t>(i * 31);
  for (auto _ : state) benchmark::DoNotOptimize(TTovemencode::Crc16(block));
  state.SetBytesProcessed(state.iterations() * 512);
}

}  // namespace

BENCHMARK(BM_EncodeRecords)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DecodeRecords)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Crc16Block);
BENCHMARK_MAIN();
