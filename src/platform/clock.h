#pragma once
// The PC's local date and time, as the scales are told it.
namespace tovem::platform {

struct LocalDateTime {
  int year = 0;    // e.g. 2024
  int month = 0;   // 1-12
  int day = 0;     // 1-31
  int hour = 0;    // 0-23
  int minute = 0;
  int second = 0;
};

LocalDateTime LocalNow();

}  // namespace tovem::platform
