#pragma once
// One collection per data kind, for the VIRI-link and cloud-served scales.
// Every task runner owns one; the collections keep their items, lines and
// image between tasks, each load starting from its own file or stream.
#include "data/nutrition_info.h"
#include "data/plu.h"
#include "data/receipt_texts.h"
#include "data/salefile.h"
#include "data/salemessage.h"
#include "data/system_items.h"
#include "data/tare.h"
#include "data/weight_units.h"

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
  // TDiscountItems DiscountItems;     //  5 time discounts: not yet
  // TGroupItems GroupItems;           //  6 groups: not yet
  TIngredientsItems IngredientsItems;  //  7 ingredients
  // TOriginItems OriginItems;         //  8 origins: not yet
  TSalesMessageItems SalesMessageItems;  //  9 sale messages
  // TSlaughterhouses Slaughterhouses; // 10 slaughterhouses: not yet
  TTareItems TareItems;                // 11 tares
  // TTextItems TextItems;             // 12 text messages: not yet
  // TTraceabilityItems TraceabilityItems;  // 13 traceability: not yet
  // THotkeyitems Hotkeyitems;         // 14 hotkeys: not yet
  // TCustombarcodeitems Custombarcodeitems;  // 15 custom barcodes: not yet
  // TNutritionItems NutritionItems;   // 16 PLU nutrition tables: not yet
  TNutritionInfoItems NutritionInfoItems;  // 17 nutrition elements
  TSalefile Salefile;                  // 18 sales log
  TWeightUnits WeightUnits;            // 19 weight units
  TAdvertisings Advertisings;          // 20 advertising lines
  TSystemitems Systemitems;            // 21 system parameters
  TLabAdItems LabAdItems;              // 22 label advertisements
  THeadFootItems HeadFootItems;        // 23 receipt head and foot
  // TRX4_Items RX4_Items;             // 24 scale list: not yet
  // TChinaTraceItems ChinaTraceItems; // 25 China trace records: not yet
  // TChinaOriInfoItems ChinaOriInfoItems;  // 26 China origin information: not yet
  // TMarketItems MarketItems;         // 27 China markets: not yet
  // TBusEntItems BusEntItems;         // 28 China business entities: not yet
};

}  // namespace tovem
