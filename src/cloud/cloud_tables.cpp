// The smaller tables of a cloud-served scale, each one row of hooks over
// the shared download and upload (cloud_table_exchange.h).
#include <exception>

#include "cloud/cloud_table_exchange.h"
#include "cloud/cloud_table_records.h"
#include "cloud/proc_nbarm.h"
#include "data/departments.h"
#include "data/dictionaries.h"
#include "data/filemanager.h"
#include "data/nutrition_info.h"
#include "data/salemessage.h"
#include "data/tare.h"
#include "data/textmessage.h"
#include "data/weight_units.h"

namespace tovem::cloud {

namespace {

// The dictionary table holds four kinds; each takes only its own records.
template <TDictionaryType Type>
bool IsOfType(std::span<const uint8_t> record) {
  // Each instance is a plain function that can stand as the filter hook of a table kind.
  return DictionaryTypeOf(record) == Type;
}

// A kind names the table code, the record size, the write hook, then optionally the read hook and
// a filter. Code, size and hooks must describe the same layout, as nothing in this row checks one
// against another.
const TTableKind<TTareItem> kTares{kTableTares, kTareRecordSize, WriteTareRecord, ReadTareRecord};
// The four dictionaries repeat the same table code and size; only the hooks and the filter differ.
// Without the filter an upload of countries would also take in slaughterhouses, cutting halls and
// origins.
const TTableKind<TCountryItem> kCountries{kTableDictionaries, kDictionaryRecordSize, WriteCountryRecord,
                                          ReadCountryRecord, IsOfType<dtCountry>};
const TTableKind<TSlaughterhouse> kSlaughterhouses{kTableDictionaries, kDictionaryRecordSize,
                                                   WriteSlaughterhouseRecord, ReadSlaughterhouseRecord,
                                                   IsOfType<dtSlaughterhouse>};
const TTableKind<TCuttinghallItem> kCuttinghalls{kTableDictionaries, kDictionaryRecordSize, WriteCuttinghallRecord,
                                                 ReadCuttinghallRecord, IsOfType<dtCuttinghall>};
const TTableKind<TOriginItem> kOrigins{kTableDictionaries, kDictionaryRecordSize, WriteOriginRecord,
                                       ReadOriginRecord, IsOfType<dtOrigin>};
const TTableKind<TDepartmentItem> kDepartments{kTableDepartments, kDepartmentRecordSize, WriteDepartmentRecord,
                                               ReadDepartmentRecord};
// No read hook: weight units, like the three kinds below up to the ingredients, are sent to the
// scale but have no upload here.
const TTableKind<TWeightUnit> kWeightUnits{kTableWeightUnits, kWeightUnitRecordSize, WriteWeightUnitRecord};
const TTableKind<TNutritionInfoItem> kNutritionElements{kTableNutritionElements, kNutritionElementRecordSize,
                                                        WriteNutritionElementRecord};
const TTableKind<TSalesMessageItem> kSaleMessages{kTableSaleMessages, kSaleMessageRecordSize,
                                                  WriteSaleMessageRecord};
// Same item type, size and write hook as the sale messages; the table code alone separates the
// two.
const TTableKind<TSalesMessageItem> kIngredients{kTableIngredients, kSaleMessageRecordSize, WriteSaleMessageRecord};
const TTableKind<TTextItem> kTextGroups{kTableTextGroups, kTextGroupRecordSize, WriteTextGroupRecord,
                                        ReadTextGroupRecord};

// 256 records of 32 lines each make 8 texts.
constexpr int32_t kTextsInLineTable = kTextLineRecords / TTextItem::kLines;

}  // namespace

bool TProcNBarm::DownloadDepartment(TFilemanager& FileManager, const std::string& FileName, const std::string& Url) {
  // The collection and the kind must have the same item type. Of<> picks the task runner's own
  // collection, so the download works on shared data, not on a private copy.
  return DownloadTable(FileManager.Of<TDepartmentItems>(), FileName, Url, kDepartments);
}

bool TProcNBarm::DownloadCountry(TFilemanager& FileManager, const std::string& FileName, const std::string& Url) {
  return DownloadTable(FileManager.Of<TCountryItems>(), FileName, Url, kCountries);
}

bool TProcNBarm::DownloadSlaughterHouse(TFilemanager& FileManager, const std::string& FileName,
                                        const std::string& Url) {
  // The country index inside each record is sent as the item holds it; this call does not send the
  // countries themselves.
  return DownloadTable(FileManager.Of<TSlaughterhouses>(), FileName, Url, kSlaughterhouses);
}

bool TProcNBarm::DownloadCuttinghall(TFilemanager& FileManager, const std::string& FileName, const std::string& Url) {
  return DownloadTable(FileManager.Of<TCuttinghallItems>(), FileName, Url, kCuttinghalls);
}

bool TProcNBarm::DownloadOrigin(TFilemanager& FileManager, const std::string& FileName, const std::string& Url) {
  return DownloadTable(FileManager.Of<TOriginItems>(), FileName, Url, kOrigins);
}

bool TProcNBarm::DownloadTaretbl(TFilemanager& FileManager, const std::string& FileName, const std::string& Url) {
  return DownloadTable(FileManager.Of<TTareItems>(), FileName, Url, kTares);
}

bool TProcNBarm::DownloadSalemessage(TFilemanager& FileManager, const std::string& FileName,
                                     const std::string& Url) {
  // Written out instead of using DownloadTable because of the special result below. False means
  // the host file did not load or the library refused the write.
  TSalesMessageItems& messages = FileManager.Of<TSalesMessageItems>();
  if (!messages.LoadFromText(FileName, HostFormat())) return false;
  // Encoding stands outside the try, so an exception raised here reaches the caller. The vector
  // must live until the write returns, since only its address is passed on.
  const std::vector<uint8_t> records = RecordsOf(messages, kSaleMessages);
  // A write that raises counts as sent, as it always has.
  try {
    return WriteTable(Url, kTableSaleMessages, messages.Count(), records.data());
  } catch (const std::exception&) {
    return true;
  }
}

bool TProcNBarm::DownloadIngredients(TFilemanager& FileManager, const std::string& FileName,
                                     const std::string& Url) {
  // Only a host file that does not load gives false; once it has loaded, the result no longer
  // depends on the library.
  TIngredientsItems& ingredients = FileManager.Of<TIngredientsItems>();
  if (!ingredients.LoadFromText(FileName, HostFormat())) return false;
  const std::vector<uint8_t> records = RecordsOf(ingredients, kIngredients);
  // Hosts have always had true here, whatever the scale made of the write.
  try {
    // The returned bool is dropped on purpose, and a standard exception is swallowed, so both
    // kinds of failure end in the same true.
    WriteTable(Url, kTableIngredients, ingredients.Count(), records.data());
  } catch (const std::exception&) {
  }
  return true;
}

bool TProcNBarm::DownloadNutritionInfo(TFilemanager& FileManager, const std::string& FileName,
                                       const std::string& Url) {
  // The kind has no read hook, so this table goes one way only.
  return DownloadTable(FileManager.Of<TNutritionInfoItems>(), FileName, Url, kNutritionElements);
}

bool TProcNBarm::DownloadWeightUnit(TFilemanager& FileManager, const std::string& FileName, const std::string& Url) {
  return DownloadTable(FileManager.Of<TWeightUnits>(), FileName, Url, kWeightUnits);
}

bool TProcNBarm::DownloadTextmessage(TFilemanager& FileManager, const std::string& FileName,
                                     const std::string& Url) {
  // The texts are split over two tables: one group record for each text and one line record for
  // each of its 32 lines.
  TTextItems& texts = FileManager.Of<TTextItems>();
  if (!texts.LoadFromText(FileName, HostFormat())) return false;
  // A ninth text would have no room for its lines: nothing goes rather
  // than a table the scale shows without them.
  if (texts.Count() > kTextsInLineTable) return false;
  const std::vector<uint8_t> groups = RecordsOf(texts, kTextGroups);
  // The line table always has all its records; those after the last
  // text's lines stay zero.
  std::vector<uint8_t> lines(static_cast<size_t>(kTextLineRecords) * kTextLineRecordSize, 0);
  // Records are placed by position in the collection, not by text number; the number is stored
  // inside the record.
  for (int32_t i = 0; i < texts.Count(); ++i) {
    for (int32_t j = 0; j < TTextItem::kLines; ++j) {
      // Text i, line j is record i * 32 + j. The first line of the second text is record 32, at
      // byte 32 * 264 = 8448. The last line of the eighth is record 255, at 67320, and ends
      // exactly at the buffer's 67584 bytes, which is why the count is checked first.
      const size_t at = static_cast<size_t>(i * TTextItem::kLines + j) * kTextLineRecordSize;
      WriteTextLineRecord(texts.GetItem(i), j, std::span<uint8_t>(lines).subspan(at, kTextLineRecordSize));
    }
  }
  // Both tables are written whatever the first made of its write; the
  // texts arrived only when both did.
  const bool groupsWritten = WriteTable(Url, kTableTextGroups, texts.Count(), groups.data());
  // The count is always 256. With no texts the group write carries a count of 0 and a null
  // address, while this one still sends 256 zero records.
  const bool linesWritten = WriteTable(Url, kTableTextLines, kTextLineRecords, lines.data());
  return groupsWritten && linesWritten;
}

bool TProcNBarm::UploadTextmessage(TFilemanager& FileManager, const std::string& FileName, const std::string& Url) {
  // Both tables are read before anything changes, so a refused read leaves
  // the collection and the host file as they were.
  std::vector<uint8_t> groups;
  // A refusal of the second read discards the groups just read, as they are still in a local
  // buffer.
  if (!ReadTable(Url, kTableTextGroups, kTextGroupRecordSize, groups)) return false;
  std::vector<uint8_t> lines;
  if (!ReadTable(Url, kTableTextLines, kTextLineRecordSize, lines)) return false;
  TTextItems& texts = FileManager.Of<TTextItems>();
  // The groups must come first: the loop below looks up each text by number and can only attach
  // lines to texts that already exist.
  FillCollection(texts, groups, kTextGroups);
  // Steps through whole records; the bound keeps subspan inside the buffer. A record's position
  // means nothing here, only the numbers it carries.
  for (size_t at = 0; at + kTextLineRecordSize <= lines.size(); at += kTextLineRecordSize) {
    const TTextLineRecord line = ReadTextLineRecord(std::span<const uint8_t>(lines).subspan(at, kTextLineRecordSize));
    // The padding records carry line 0; a text has lines 1-32 only.
    if (line.LineNo < 1 || line.LineNo > TTextItem::kLines) continue;
    if (TTextItem* text = texts.FindByNumber(line.TextNo)) text->SetLine(line.LineNo - 1, line.Line);
  }
  // The result is that of saving the host file; if that fails, the collection keeps what was read.
  return texts.SaveToText(FileName, HostFormat());
}

bool TProcNBarm::UploadTaretbl(TFilemanager& FileManager, const std::string& FileName, const std::string& Url) {
  // Works with the same kind as the download, so both directions share one table code and layout.
  return UploadTable(FileManager.Of<TTareItems>(), FileName, Url, kTares);
}

bool TProcNBarm::UploadOrigin(TFilemanager& FileManager, const std::string& FileName, const std::string& Url) {
  // The shared dictionary table is read here for origins alone: the kind's filter accepts records
  // of type 4 and leaves the other kinds to their own uploads.
  return UploadTable(FileManager.Of<TOriginItems>(), FileName, Url, kOrigins);
}

bool TProcNBarm::UploadCuttinghall(TFilemanager& FileManager, const std::string& FileName, const std::string& Url) {
  return UploadTable(FileManager.Of<TCuttinghallItems>(), FileName, Url, kCuttinghalls);
}

bool TProcNBarm::UploadSlaughterHouse(TFilemanager& FileManager, const std::string& FileName,
                                      const std::string& Url) {
  // Restores the country index as a bare number; whether such a country is in the country
  // collection is not checked here.
  return UploadTable(FileManager.Of<TSlaughterhouses>(), FileName, Url, kSlaughterhouses);
}

bool TProcNBarm::UploadCountry(TFilemanager& FileManager, const std::string& FileName, const std::string& Url) {
  return UploadTable(FileManager.Of<TCountryItems>(), FileName, Url, kCountries);
}

bool TProcNBarm::UploadDepartment(TFilemanager& FileManager, const std::string& FileName, const std::string& Url) {
  return UploadTable(FileManager.Of<TDepartmentItems>(), FileName, Url, kDepartments);
}

}  // namespace tovem::cloud
