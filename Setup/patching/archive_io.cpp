/*
 * Computes DOS dates placed in the high 16 bits of a DOS date-time, with the time half zero.
 */
#include "archive_io.h"

#include <ctime>

uint32_t DosDate(int year, int month, int day) {
  // Year minus 1980 fills bits 9 to 15, the month bits 5 to 8 and the day bits 0 to 4.
  uint32_t date = static_cast<uint32_t>(((year - 1980) << 9) | (month << 5) | day) & 0xFFFF;
  return date << 16;
}

uint32_t TodayDosDate() {
  std::time_t now = std::time(nullptr);
  std::tm local{};
#ifdef _WIN32
  localtime_s(&local, &now);
#else
  localtime_r(&now, &local);
#endif
  return DosDate(local.tm_year + 1900, local.tm_mon + 1, local.tm_mday);
}
