#pragma once
// One collection per data kind, for the VIRI-link and cloud-served scales.
// Every task runner owns one; the collections keep their items, lines and
// image between tasks, each load starting from its own file or stream.
#include "data/custombarcode.h"
#include "data/departments.h"
#include "data/dictionaries.h"
#include "data/hotkey.h"
#include "data/plu.h"
#include "data/salefile.h"
#include "data/textmessage.h"

namespace tovem {

class TFilemanager {
 public:
  TFilemanager();
  ~TFilemanager();
  TFilemanager(const TFilemanager&) = delete;
  TFilemanager& operator=(const TFilemanager&) = delete;

  // In the order the task runner's table lists the kinds. A kind whose
  // collection is not built yet has its slot marked "not yet"; its tasks
  // fail without touching a scale until it lands here.
  TPLUItems PLUItems;                  //  1 PLU items
  TCountryItems CountryItems;          //  2 countries
  TCuttinghallItems CuttinghallItems;  //  3 cutting halls
  TDepartmentItems DepartmentItems;    //  4 departments
  // TDiscountItems DiscountItems;     //  5 time discounts: not yet
  TGroupItems GroupItems;              //  6 groups
  // TIngredientsItems IngredientsItems;  //  7 ingredients: not yet
  TOriginItems OriginItems;            //  8 origins
  // TSalesMessageItems SalesMessageItems;  //  9 sale messages: not yet
  TSlaughterhouses Slaughterhouses;    // 10 slaughterhouses
  // TTareItems TareItems;             // 11 tares: not yet
  TTextItems TextItems;                // 12 text messages
  // TTraceabilityItems TraceabilityItems;  // 13 traceability: not yet
  THotkeyitems Hotkeyitems;            // 14 hotkeys
  TCustombarcodeitems Custombarcodeitems;  // 15 custom barcodes
  // TNutritionItems NutritionItems;   // 16 PLU nutrition tables: not yet
  // TNutritionInfoItems NutritionInfoItems;  // 17 nutrition elements: not yet
  TSalefile Salefile;                  // 18 sales log
  // TWeightUnits WeightUnits;         // 19 weight units: not yet
  // TAdvertisings Advertisings;       // 20 advertising lines: not yet
  // TSystemitems Systemitems;         // 21 system parameters: not yet
  // TLabAdItems LabAdItems;           // 22 label advertisements: not yet
  // THeadFootItems HeadFootItems;     // 23 receipt head and foot: not yet
  // TRX4_Items RX4_Items;             // 24 scale list: not yet
  // TChinaTraceItems ChinaTraceItems; // 25 China trace records: not yet
  // TChinaOriInfoItems ChinaOriInfoItems;  // 26 China origin information: not yet
  // TMarketItems MarketItems;         // 27 China markets: not yet
  // TBusEntItems BusEntItems;         // 28 China business entities: not yet
};

}  // namespace tovem
