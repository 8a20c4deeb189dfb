// Checks the lunar conversion against Debian's lunar calendar programs
// (installed by tools/setup.sh) over dates spread across the whole range.

#include <regex>
#include <sstream>

#include <gtest/gtest.h>

#include "internal/base/context.h"
#include "internal/calendar/calendar.h"
#include "internal/proc/proc.h"

namespace vf::calendar {
namespace {

using namespace std::chrono;

// "2023|*2|1": lunar year, month with "*" for a leap month, day.
std::string lunarText(const Day& d) {
  return std::to_string(d.LunarYear) + "|" + (d.Leap ? "*" : "") + std::to_string(d.LunarMonth) + "|" +
         std::to_string(d.LunarDay);
}

std::vector<year_month_day> every(year_month_day from, year_month_day to, int step) {
  std::vector<year_month_day> out;
  for (sys_days d = from; d <= sys_days{to}; d += days{step}) out.push_back(year_month_day{d});
  out.push_back(to);
  return out;
}

std::string dateText(year_month_day d) {
  return std::to_string(static_cast<int>(d.year())) + " " + std::to_string(static_cast<unsigned>(d.month())) + " " +
         std::to_string(static_cast<unsigned>(d.day()));
}

// liblunar-date through its GObject bindings: reads "y m d" lines, writes the
// lunar date of each as "year|month|day", a leap month as "*month".
constexpr const char* libLunarScript = R"py(
import sys, gi
gi.require_version("LunarDate", "3.0")
from gi.repository import LunarDate
conv = LunarDate.Date.new()
for line in sys.stdin:
    y, m, d = map(int, line.split())
    conv.set_solar_date(y, m, d, 0)
    print(conv.strftime("%(nian)|%(yue)|%(ri)"))
)py";

TEST(LunarSweep, AgreesWithLibLunarDate) {
  // From the library's first day (one after ours) to our last. A step of 29
  // days lands on every lunar day number over the years.
  const auto dates = every(1900y / February / 1, 2100y / December / 31, 29);
  ASSERT_GE(dates.size(), 2000u);
  proc::Command cmd;
  cmd.Argv = {"/usr/bin/python3", "-c", libLunarScript};
  for (const auto& d : dates) cmd.Stdin += dateText(d) + "\n";
  cmd.Timeout = seconds{60};
  auto out = proc::Run(Context::Background(), cmd);
  ASSERT_TRUE(out.has_value()) << out.error().Message();
  ASSERT_EQ(out->ExitCode, 0) << "liblunar-date failed (install gir1.2-lunardate-3.0 and python3-gi: tools/setup.sh)\n"
                              << out->Stderr;
  std::istringstream lines(out->Stdout);
  std::string want;
  size_t i = 0, mismatches = 0;
  for (; std::getline(lines, want) && i < dates.size(); ++i) {
    const Day day = Lookup(sys_days{dates[i]});
    ASSERT_TRUE(day.HasLunar) << dateText(dates[i]);
    if (lunarText(day) != want && ++mismatches <= 10) {
      ADD_FAILURE() << dateText(dates[i]) << ": got " << lunarText(day) << ", liblunar-date says " << want;
    }
  }
  EXPECT_EQ(i, dates.size());
  EXPECT_EQ(mismatches, 0u);
}

TEST(LunarSweep, AgreesWithTheLunarProgram) {
  // The lunar program is an independent implementation; it stops at 2049.
  const auto dates = every(1900y / January / 31, 2049y / December / 31, 97);
  const std::regex lunarLine(R"(Lunar : (\d+)\.(\d+)(Leap)?\.(\d+)\.)");
  size_t mismatches = 0;
  for (const auto& d : dates) {
    proc::Command cmd;
    std::istringstream parts(dateText(d));
    cmd.Argv = {"lunar"};
    for (std::string p; parts >> p;) cmd.Argv.push_back(p);
    cmd.Timeout = seconds{10};
    auto out = proc::Run(Context::Background(), cmd);
    ASSERT_TRUE(out.has_value()) << "install lunar (tools/setup.sh): " << out.error().Message();
    std::smatch m;
    ASSERT_TRUE(std::regex_search(out->Stdout, m, lunarLine)) << dateText(d) << ":\n" << out->Stdout;
    const std::string want = m[1].str() + "|" + (m[3].matched ? "*" : "") + m[2].str() + "|" + m[4].str();
    const Day day = Lookup(sys_days{d});
    if (lunarText(day) != want && ++mismatches <= 10) {
      ADD_FAILURE() << dateText(d) << ": got " << lunarText(day) << ", lunar says " << want;
    }
  }
  EXPECT_EQ(mismatches, 0u);
}

}  // namespace
}  // namespace vf::calendar
