// The data side of a PLU download and upload of 10,000 PLUs:
//   download: LoadFromText of the host file, then BuildRecords;
//   upload:   LoadRecords of the scale's image, then SaveToText.
// Files go to the system's temporary folder, as a host program's would be
// on a local disk.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <filesystem>
#include <string>

#include "data/plu.h"

using namespace tovem;

namespace {

// Times the conversion of PLUs between a host text file, items in memory and the binary record
// image, first as the two complete directions and then as four single steps. All benchmarks start
// from one generated text file, written on first use and shared for the rest of the run. Each
// prepares its input before the timed loop and reuses one TPLUItems inside it. The two complete
// directions also check the final count or size, so that a run which lost records is reported as
// an error.
constexpr int kPlus = 10000;

std::string HostFile() {
  // The static runs the lambda once per process, so the file is not rewritten when the library
  // calls a benchmark function again with another iteration count.
  static const std::string path = [] {
    const std::string p = (std::filesystem::temp_directory_path() / "bench_plu_in.txt").string();
    std::string text;
    for (int i = 1; i <= kPlus; ++i) {
      const std::string n = std::to_string(i);
      // Adding 100 and cutting the first digit keeps the leading zero: i = 5 gives 105, then "05".
      const std::string cents = std::to_string(i % 100 + 100).substr(1);
      // For i = 1234 the row begins 1234, 46, 34, 01234, and its price-like column reads 234.34.
      text += n + "\t" + std::to_string(i % 99) + "\t" + std::to_string(i % 50) + "\t0" + n +
              "\tProduct name " + n + "\tSecond line\tThird line " + n + "\t1\t2\t3\t" +
              std::to_string(i % 3) + "\t" + std::to_string(i % 1000) + "." + cents + "\t7\t1\t2\t0.25" +
              "\t1\t2\t3\t4\t5\t6\t7\t8\t9\t2024-05-17 13:45\t1\t2\t3\t1\t4\t5\t12.5\t0.01\t6\t10\t20\t0" +
              "\t11\t12\t13\t14\t30\t19.99\t000" + std::to_string(i % 1000) + "\t7\t" + std::to_string(i % 100) +
              ".5\r\n";
    }
    // Binary mode keeps the \r\n line ends as they are on every platform.
    FILE* f = std::fopen(p.c_str(), "wb");
    std::fwrite(text.data(), 1, text.size(), f);
    std::fclose(f);
    return p;
  }();
  return path;
}

// One set of settings for every BuildRecords call here, so the timings compare like with like.
TDeviceInformation Scale() {
  TDeviceInformation info;
  info.AmtRP = 2;
  info.QtyRP = 3;
  info.RateRP = 2;
  return info;
}

// Reading the file is inside the timed loop, writing it is not.
void BM_DownloadSide(benchmark::State& state) {
  const std::string path = HostFile();
  const TRegionalFormat fmt = TRegionalFormat::Iso();
  const TDeviceInformation info = Scale();
  TPLUItems plu;
  for (auto _ : state) {
    plu.LoadFromText(path, fmt);
    plu.BuildRecords(info);
    benchmark::DoNotOptimize(plu.Stream.data());
  }
  // Expects exactly 5,120,000 bytes after the last iteration; records left over from earlier
  // iterations would fail this as well as missing ones.
  if (plu.Stream.size() != static_cast<size_t>(kPlus) * 512) state.SkipWithError("records left out");
  state.SetItemsProcessed(state.iterations() * kPlus);
}
BENCHMARK(BM_DownloadSide)->Unit(benchmark::kMillisecond);

void BM_UploadSide(benchmark::State& state) {
  const TRegionalFormat fmt = TRegionalFormat::Iso();
  TPLUItems source;
  source.LoadFromText(HostFile(), fmt);
  source.BuildRecords(Scale());
  // The image is built and copied before timing, apart from the object being loaded.
  const std::vector<uint8_t> image = source.Stream;
  const std::string out = (std::filesystem::temp_directory_path() / "bench_plu_out.txt").string();
  TPLUItems plu;
  for (auto _ : state) {
    plu.LoadRecords(image);
    // The output file is written in every iteration, so disk output counts in the figure.
    plu.SaveToText(out, fmt);
  }
  if (plu.Count() != kPlus) state.SkipWithError("records dropped");
  state.SetItemsProcessed(state.iterations() * kPlus);
}
BENCHMARK(BM_UploadSide)->Unit(benchmark::kMillisecond);

// The four steps one by one.
void BM_LoadFromText(benchmark::State& state) {
  const std::string path = HostFile();
  const TRegionalFormat fmt = TRegionalFormat::Iso();
  TPLUItems plu;
  for (auto _ : state) plu.LoadFromText(path, fmt);
  state.SetItemsProcessed(state.iterations() * kPlus);
}
BENCHMARK(BM_LoadFromText)->Unit(benchmark::kMillisecond);

void BM_BuildRecords(benchmark::State& state) {
  TPLUItems plu;
  plu.LoadFromText(HostFile(), TRegionalFormat::Iso());
  const TDeviceInformation info = Scale();
  for (auto _ : state) plu.BuildRecords(info);
  state.SetItemsProcessed(state.iterations() * kPlus);
}
BENCHMARK(BM_BuildRecords)->Unit(benchmark::kMillisecond);

// Source and target are separate objects, so the stream being read is not the one of the object
// being loaded.
void BM_LoadRecords(benchmark::State& state) {
  TPLUItems source;
  source.LoadFromText(HostFile(), TRegionalFormat::Iso());
  source.BuildRecords(Scale());
  TPLUItems plu;
  for (auto _ : state) plu.LoadRecords(source.Stream);
  state.SetItemsProcessed(state.iterations() * kPlus);
}
BENCHMARK(BM_LoadRecords)->Unit(benchmark::kMillisecond);

// The items pass through records before timing, as they do in the upload direction.
void BM_SaveToText(benchmark::State& state) {
  const TRegionalFormat fmt = TRegionalFormat::Iso();
  TPLUItems plu;
  plu.LoadFromText(HostFile(), fmt);
  plu.BuildRecords(Scale());
  plu.LoadRecords(plu.Stream);
  const std::string out = (std::filesystem::temp_directory_path() / "bench_plu_out.txt").string();
  for (auto _ : state) plu.SaveToText(out, fmt);
  state.SetItemsProcessed(state.iterations() * kPlus);
}
BENCHMARK(BM_SaveToText)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
