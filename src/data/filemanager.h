#pragma once
// One collection per data kind, for the VIRI-link and cloud-served scales.
// Every task runner owns one; the collections keep their items, lines and
// image between tasks, each load starting from its own file or stream.
#include "data/china_trace.h"
#include "data/discount.h"
#include "data/nutrition.h"
#include "data/plu.h"
#include "data/salefile.h"
#include "data/scale_list.h"
#include "data/traceability.h"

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
  // TCountryItems CountryItems;       //  2 countries: not yet
  // TCuttinghallItems CuttinghallItems;  //  3 cutting halls: not yet
  // TDepartmentItems DepartmentItems; //  4 departments: not yet
  TDiscountItems DiscountItems;        //  5 time discounts
  // TGroupItems GroupItems;           //  6 groups: not yet
  // TIngredientsItems IngredientsItems;  //  7 ingredients: not yet
  // TOriginItems OriginItems;         //  8 origins: not yet
  // TSalesMessageItems SalesMessageItems;  //  9 sale messages: not yet
  // TSlaughterhouses Slaughterhouses; // 10 slaughterhouses: not yet
  // TTareItems TareItems;             // 11 tares: not yet
  // TTextItems TextItems;             // 12 text messages: not yet
  TTraceabilityItems TraceabilityItems;  // 13 traceability
  // THotkeyitems Hotkeyitems;         // 14 hotkeys: not yet
  // TCustombarcodeitems Custombarcodeitems;  // 15 custom barcodes: not yet
  TNutritionItems NutritionItems;      // 16 PLU nutrition tables
  // TNutritionInfoItems NutritionInfoItems;  // 17 nutrition elements: not yet
  TSalefile Salefile;                  // 18 sales log
  // TWeightUnits WeightUnits;         // 19 weight units: not yet
  // TAdvertisings Advertisings;       // 20 advertising lines: not yet
  // TSystemitems Systemitems;         // 21 system parameters: not yet
  // TLabAdItems LabAdItems;           // 22 label advertisements: not yet
  // THeadFootItems HeadFootItems;     // 23 receipt head and foot: not yet
  TRX4_Items RX4_Items;                // 24 scale list
  TChinaTraceItems ChinaTraceItems;    // 25 China trace records
  TChinaOriInfoItems ChinaOriInfoItems;  // 26 China origin information
  TMarketItems MarketItems;            // 27 China markets
  TBusEntItems BusEntItems;            // 28 China business entities
};

}  // namespace tovem
