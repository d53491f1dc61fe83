#pragma once
// The cloud bridge: the data kinds and folders of a cloud-served scale,
// moved through the two cloud libraries. Class functions without state;
// each takes the task runner's collections, the host file or PC folder and
// the scale's address text ("http://host:port"), and reports success.
#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace tovem {
class TFilemanager;
}

namespace tovem::cloud {

class TProcNBarm {
 public:
  // One table write (op 0) of Count records at Data; Count 0 passes a
  // null address. True when the library returns 0.
  static bool WriteTable(const std::string& Url, uint8_t TableCode, int32_t Count, const void* Data);
  // One table call of any op: op 0-2 carry Count and Data, op 3 only Data
  // (a stream handle), larger ops neither.
  static bool CallTableProc(const std::string& Url, uint8_t TableCode, uint8_t Op, void* Data, int32_t Count);
  // Reads the whole table into `records`, whole records of `recordSize`
  // only (a remainder is dropped). False when the read is refused or the
  // library gives an impossible stream; `records` is then untouched.
  static bool ReadTable(const std::string& Url, uint8_t TableCode, size_t recordSize, std::vector<uint8_t>& records);

  static bool DownloadPLUData(TFilemanager& FileManager, const std::string& FileName, const std::string& Url);
  static bool UploadPLUData(TFilemanager& FileManager, const std::string& FileName, const std::string& Url);

  // The smaller tables (cloud_tables.cpp): tares, the four dictionaries of
  // one shared table, departments, texts, sale messages, ingredients,
  // nutrition elements and weight units. Texts go as a group table and a
  // line table of 256 records, room for 8 texts; more fail before any call.
  static bool DownloadDepartment(TFilemanager& FileManager, const std::string& FileName, const std::string& Url);
  static bool DownloadCountry(TFilemanager& FileManager, const std::string& FileName, const std::string& Url);
  static bool DownloadSlaughterHouse(TFilemanager& FileManager, const std::string& FileName, const std::string& Url);
  static bool DownloadCuttinghall(TFilemanager& FileManager, const std::string& FileName, const std::string& Url);
  static bool DownloadOrigin(TFilemanager& FileManager, const std::string& FileName, const std::string& Url);
  static bool DownloadTaretbl(TFilemanager& FileManager, const std::string& FileName, const std::string& Url);
  static bool DownloadSalemessage(TFilemanager& FileManager, const std::string& FileName, const std::string& Url);
  static bool DownloadTextmessage(TFilemanager& FileManager, const std::string& FileName, const std::string& Url);
  static bool DownloadIngredients(TFilemanager& FileManager, const std::string& FileName, const std::string& Url);
  static bool DownloadNutritionInfo(TFilemanager& FileManager, const std::string& FileName, const std::string& Url);
  static bool DownloadWeightUnit(TFilemanager& FileManager, const std::string& FileName, const std::string& Url);
  static bool UploadTextmessage(TFilemanager& FileManager, const std::string& FileName, const std::string& Url);
  static bool UploadTaretbl(TFilemanager& FileManager, const std::string& FileName, const std::string& Url);
  static bool UploadOrigin(TFilemanager& FileManager, const std::string& FileName, const std::string& Url);
  static bool UploadCuttinghall(TFilemanager& FileManager, const std::string& FileName, const std::string& Url);
  static bool UploadSlaughterHouse(TFilemanager& FileManager, const std::string& FileName, const std::string& Url);
  static bool UploadCountry(TFilemanager& FileManager, const std::string& FileName, const std::string& Url);
  static bool UploadDepartment(TFilemanager& FileManager, const std::string& FileName, const std::string& Url);

  // Folders. A PC folder text carries its trailing separator: a file's path
  // is the text followed by the file's name.
  static bool DownloadImageDir(const std::string& Folder, const std::string& Url);
  static bool UploadImageDir(const std::string& Folder, const std::string& Url);
  static bool SendFile(const std::string& LocalFile, const std::string& Url, const std::string& ProcName,
                       const std::string& Folder, const std::string& RemoteName);
  static bool FetchFolder(const std::string& PCFolder, const std::string& Url, const std::string& ProcName,
                          const std::string& Folder);
  static bool DownloadLabelBakMapData(int32_t LabelNo, const std::string& FileName, const std::string& Url);
  static bool UploadLabelBakMapData(const std::string& Folder, const std::string& Url);
};

// A name from a scale's folder listing that may become a PC file name: not
// empty, not "." or "..", no separator, drive colon or control character,
// and no Windows device name (on either platform, so both behave alike).
bool IsPlainFileName(const std::string& name);

// The listing text of a folder (up to its size or a zero byte) as names,
// one per line (CR, LF or CR LF; a last line break adds no empty name).
std::vector<std::string> SplitListing(std::span<const uint8_t> listing);

}  // namespace tovem::cloud
