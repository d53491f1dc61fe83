// The cloud libraries bound from our own folder (the stand-ins beside the
// test program), called as the bridge calls them, and the call log the
// stand-in keeps of what crossed.
#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <string>
#include <vector>

#include "cloud/cloud_api.h"
#include "cloud/cloud_libraries.h"
#include "scratch_dir.h"
#include "standin.h"

namespace tovem::testing {
namespace {

using cloud::TJQCPAPIProcData;

// The packed call is 18 bytes with no padding: two 32-bit addresses at 0 and 4, the table code at
// 8, the op at 9, a 32-bit count at 10 and the data address at 14. The count 258 is 0x0102, so
// bytes 10 to 13 are 02 01 00 00.
TEST(CloudProcData, PacksTheEighteenBytesLittleEndian) {
  const auto bytes = cloud::PackProcData(0x11223344, 0xA0B0C0D0, 11, 0, 258, 0x00FF0102);
  const std::array<uint8_t, 18> expected = {0x44, 0x33, 0x22, 0x11, 0xD0, 0xC0, 0xB0, 0xA0, 0x0B,
                                            0x00, 0x02, 0x01, 0x00, 0x00, 0x02, 0x01, 0xFF, 0x00};
  EXPECT_EQ(bytes, expected);
  // A negative count travels as its two's complement.
  EXPECT_EQ(cloud::PackProcData(0, 0, 3, 3, -1, 0)[13], 0xFF);
}

TEST(CloudLibraries, BindBesideUsAndRoundTripATable) {
  ScratchDir store("cloud-binding");
  Standin tables(cloud::kTableLibraryName);
  tables.SetStore(store.str());
  tables.Reset();

  const cloud::TTableLibrary* lib = cloud::CloudLibraries().Tables();
  ASSERT_NE(lib, nullptr);
  // The call structs below hold raw pointers from c_str(), so this string has to outlive them and
  // stay unchanged.
  const std::string url = "http://127.0.0.1:5003";

  // Two records of 516 bytes, each starting with a length byte and that many characters: "7" and
  // "12".
  std::vector<uint8_t> records(2 * 516, 0);
  records[0] = 1;
  records[1] = '7';
  records[516] = 2;
  records[517] = '1';
  records[518] = '2';
  TJQCPAPIProcData write{url.c_str(), cloud::kTableProcName, 11, cloud::kOpWrite, 2, records.data()};
  EXPECT_EQ(lib->ProcData(write), 0);

  cloud::TCloudStream stream = lib->CreateStream();
  // A read passes count 0 and puts a stream where the write passed its buffer. The two records
  // come back as 2 * 516 = 1032 bytes.
  TJQCPAPIProcData read{url.c_str(), cloud::kTableProcName, 11, cloud::kOpRead, 0, stream};
  EXPECT_EQ(lib->ProcData(read), 0);
  ASSERT_EQ(lib->GetStreamSize(stream), 1032);
  EXPECT_EQ(std::memcmp(lib->GetStreamData(stream), records.data(), records.size()), 0);
  lib->DestroyStream(stream);
  EXPECT_EQ(tables.LiveStreams(), 0);

  // A handle the library never made is refused, not dereferenced.
  int not_a_stream = 0;
  TJQCPAPIProcData foreign{url.c_str(), cloud::kTableProcName, 11, cloud::kOpRead, 0, &not_a_stream};
  EXPECT_NE(lib->ProcData(foreign), 0);
  // An unknown table fails.
  TJQCPAPIProcData unknown{url.c_str(), cloud::kTableProcName, 2, cloud::kOpWrite, 0, nullptr};
  EXPECT_NE(lib->ProcData(unknown), 0);

  const auto log = tables.Log();
  // The two refused calls are logged as well: write, read, foreign handle, unknown table. This is
  // an assertion because log[0] is indexed next.
  ASSERT_EQ(log.size(), 4u);
  EXPECT_NE(log[0].find(" table=11 op=0 count=2 records=01370000"), std::string::npos) << log[0];
  // Bytes 8 to 13 of the packed call: table, op, count.
  EXPECT_EQ(log[0].substr(9 + 16, 12), "0B0002000000") << log[0];
}

TEST(CloudLibraries, FileLibraryWritesListsAndReadsAFolder) {
  ScratchDir store("cloud-files");
  Standin files(cloud::kFileLibraryName);
  files.SetStore(store.str());
  files.Reset();
  const cloud::TFileLibrary* lib = cloud::CloudLibraries().Files();
  ASSERT_NE(lib, nullptr);
  const char* url = "http://127.0.0.1:5003";
  cloud::TCloudStream stream = lib->CreateStream();
  const std::string body = "label bytes";
  EXPECT_EQ(lib->FileProc(url, cloud::kFileProcName, "Label", "3.tbl", cloud::kModeWrite, body.data(),
                          static_cast<int32_t>(body.size()), stream),
            0);
  // A listing takes no file name and no body; the name comes back in the stream, followed by CR
  // LF.
  EXPECT_EQ(lib->FileProc(url, cloud::kFileProcName, "Label", nullptr, cloud::kModeList, nullptr, 0, stream), 0);
  EXPECT_EQ(std::string(static_cast<const char*>(lib->GetStreamData(stream)),
                        static_cast<size_t>(lib->GetStreamSize(stream))),
            "3.tbl\r\n");
  // The same stream still holds the listing, and the comparison after the read wants the file's
  // bytes alone.
  lib->ClearStream(stream);
  EXPECT_EQ(lib->FileProc(url, cloud::kFileProcName, "Label", "3.tbl", cloud::kModeRead, nullptr, 0, stream), 0);
  EXPECT_EQ(std::string(static_cast<const char*>(lib->GetStreamData(stream)),
                        static_cast<size_t>(lib->GetStreamSize(stream))),
            body);
  // Only the two scale folders exist.
  EXPECT_NE(lib->FileProc(url, cloud::kFileProcName, "Other", nullptr, cloud::kModeList, nullptr, 0, stream), 0);
  lib->DestroyStream(stream);
  EXPECT_EQ(files.LiveStreams(), 0);
}

}  // namespace
}  // namespace tovem::testing
