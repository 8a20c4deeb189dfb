/*
 * Supplies sample records for the widget types and converts a record from one type to another.
 * defaultVisualConfig sets a shared layout and then fills the fields of one type;
 * swappedVisualConfig takes such a fresh record, lays the old record's general fields over it and
 * replaces the sample items where the two types have a conversion. applyTemplate and
 * swapVisualType store the result in the app's visual editor and then call applyVisualConfig,
 * which writes the draft's source from the record and the layout flags. Those flags must therefore
 * be right before that call.
 */
#include "editor/visual_defaults.h"

#include <chrono>
#include <ctime>

#include "app/app.h"
#include "editor/visual_controls.h"
#include "editor/visual_editor.h"
#include "internal/base/format.h"
#include "internal/base/text.h"
#include "look/tr.h"
#include "render/progress_bar.h"

namespace vf {

namespace {

// Each type string here needs a matching branch in defaultVisualConfig; a row without one would
// start as a line chart, since that is the final else.
constexpr visualTemplate templates[] = {
    {"progressBar", "zap", "霓虹进度条", "Neon bar", "霓虹发光 / 点阵灯 / 渐变 / 分段", "#23537A"},
    {"progressRing", "gauge", "完成度环", "Progress rings", "并排或同心活动圆环", "#B84A4A"},
    {"donut", "circle-dollar-sign", "环形占比", "Donut share", "多分类占比环图与图例", "#23537A"},
    {"checklist", "activity", "待办清单", "Checklist", "勾选状态、徽章与完成进度", "#2A7B62"},
    {"kv", "file-spreadsheet", "状态面板", "Status KV", "键值指标与状态指示灯", "#3D7A80"},
    {"table", "file-spreadsheet", "数据表格", "Data table", "排序、筛选、徽章与涨跌着色", "#23537A"},
    {"countdown", "bell", "倒计时", "Countdown", "目标日期倒数与进度条", "#5B5F97"},
    {"clock", "calendar-days", "时钟表盘", "Clock dial", "指针表盘 / 数字 / 多时区", "#C26D2D"},
    {"contrib", "calendar-days", "打卡热力格", "Activity grid", "7 行习惯打卡活跃矩阵", "#2A7B62"},
    {"line", "chart-line", "折线图表", "Line chart", "经典数值走势曲线", "#23537A"},
    {"bento", "layout-grid", "Bento 看板", "Bento board", "主信息 + 探针点阵 + 汇总胶囊嵌套", "#2A7B62"},
};

// Breaks the instant down in the process's local time zone, so near midnight the date can differ
// from the UTC one. tm counts years from 1900 and months from 0: December arrives as 11 and leaves
// as 12.
std::chrono::year_month_day localDate(Clock::time_point now) {
  const std::time_t t = Clock::time_point::clock::to_time_t(now);
  std::tm tm{};
  localtime_r(&t, &tm);
  return std::chrono::year_month_day{std::chrono::year{tm.tm_year + 1900}, std::chrono::month{unsigned(tm.tm_mon + 1)},
                                     std::chrono::day{unsigned(tm.tm_mday)}};
}

// Zero padding gives fixed-width text such as 2026-03-05, so comparing two of these strings also
// compares their dates.
std::string dateText(std::chrono::year_month_day d) {
  return format("%04d-%02d-%02d", int(d.year()), unsigned(d.month()), unsigned(d.day()));
}

std::vector<engine::BentoProbe> sampleProbes() {
  return {
      {.Name = "GitHub", .Icon = "github", .Latency = 48, .Dots = {45, 49, 48, 52, 46, 50, 48, 47, 51, 49, 48, 50}},
      {.Name = "Cloudflare", .Icon = "cloudflare", .Latency = 26, .Dots = {25, 27, 26, 28, 24, 26, 25, 27, 26, 25, 28, 26}},
      {.Name = "YouTube", .Icon = "youtube", .Latency = 168,
       .Dots = {165, 172, 168, 170, 164, 175, 168, 169, 171, 166, 168, 170}},
  };
}

std::string progressCell(double v, const std::string& unit) { return render::trimNum(v) + unit; }

// Uses the interface language through tr, whereas the sample texts follow the lang argument given
// to textIn.
std::string doneText(bool done) { return done ? tr("已完成") : tr("未完成"); }

// Picks a template text in the language the user's content is written in.
auto textIn(std::string_view lang) {
  // The comparison happens here and the lambda keeps just the resulting bool, so it does not
  // depend on the text behind lang staying alive. Anything but exactly "en" selects Chinese.
  return [en = lang == "en"](const char* zh, const char* english) { return std::string(en ? english : zh); };
}

// Takes column titles as Chinese catalogue keys and translates them; a title without an entry
// stays as it is. It builds a whole new spec with no rows, so assigning it drops the sample rows
// and settings such as Compact, and the caller then adds the converted rows.
engine::TableSpec swapTable(std::vector<engine::TableColumn> cols) {
  for (engine::TableColumn& c : cols) c.Title = tr(c.Title);
  return engine::TableSpec{.Columns = std::move(cols), .Searchable = true, .Striped = true};
}

}  // namespace

std::span<const visualTemplate> visualTemplates() { return templates; }

// The pointer refers to the static array and stays valid for the whole run; callers must test for
// nullptr.
const visualTemplate* templateOf(std::string_view type) {
  for (const visualTemplate& t : templates) {
    if (t.type == type) return &t;
  }
  return nullptr;
}

visualConfig defaultVisualConfig(std::string_view type, std::string_view lang, Clock::time_point now) {
  const auto L = textIn(lang);
  visualConfig c;
  c.Type = std::string(type);
  // The shared layout hides legend and stats, unlike defaultVisualLayout. setLayoutFlags turns
  // both into flags, which is how they survive regeneration. The countdown, clock and bento
  // branches also hide the summary.
  c.Layout = engine::Layout{.Legend = "hide", .Summary = "top", .Stats = "hide", .Actions = "hover", .Title = "hide"};
  if (type == "progressBar") {
    c.Icon = "zap";
    c.Name = L("霓虹进度条", "Neon progress");
    c.Description = L("霓虹灯风格目标进度展示", "Glowing neon goal progress bars");
    c.Big = "78%";
    c.Sub = L("本周目标达成", "Weekly goals");
    c.Bar = {.Style = "neon", .Height = 10, .Track = "dark", .Glow = 1, .Segments = 10};
    c.Progress = {
        {.Name = L("季度 OKR", "Quarterly OKR"), .Value = 78, .Max = 100, .Unit = "%", .Color = "#00F5D4", .To = "#38BDF8"},
        {.Name = L("每日专注", "Daily focus"), .Value = 4.5, .Max = 6, .Unit = "h", .Color = "#FF2A85", .To = "#FB923C"},
        {.Name = L("年度阅读", "Reading"), .Value = 18, .Max = 24, .Unit = L("本", " books"), .Color = "#A855F7",
         .To = "#38BDF8"},
    };
  } else if (type == "progressRing") {
    c.Icon = "gauge";
    c.Name = L("活动圆环", "Activity rings");
    c.Description = L("同心或并排展示多项目标完成度", "Concentric or side-by-side completion rings");
    c.Sub = L("今日运动与习惯", "Today's activity");
    c.Ring = {.Layout = "concentric", .Cap = "round", .Track = "tint", .Fill = "gradient", .Center = "percent",
              .Align = "center", .VAlign = "middle"};
    // The second ring holds 36 of 30, so the sample includes a goal exceeded at 120%.
    c.Progress = {
        {.Name = L("活动", "Move"), .Value = 480, .Max = 600, .Unit = " kcal", .Color = "#F43F5E", .To = "#FB923C"},
        {.Name = L("锻炼", "Exercise"), .Value = 36, .Max = 30, .Unit = " min", .Color = "#84CC16", .To = "#22C55E"},
        {.Name = L("专注", "Focus"), .Value = 5, .Max = 6, .Unit = "h", .Color = "#22D3EE", .To = "#3B82F6"},
    };
  } else if (type == "donut") {
    c.Icon = "circle-dollar-sign";
    c.Name = L("支出分布", "Spending split");
    c.Description = L("分类占比环形图", "Category breakdown donut");
    c.Sub = L("本月分类汇总", "Monthly breakdown");
    c.Donut = {.Center = L("¥6,420", "$6,420"), .Sub = L("总支出", "Total"), .Thickness = 0.28f};
    const std::string unit = L("元", "");
    // The four values add up to 6420, the total written as plain text in Donut.Center; change one
    // and the other must follow.
    c.Slices = {
        {.Name = L("餐饮", "Food"), .Value = 2180, .Color = "#23537A", .Unit = unit},
        {.Name = L("居住", "Housing"), .Value = 2400, .Color = "#2A7B62", .Unit = unit},
        {.Name = L("交通", "Transit"), .Value = 860, .Color = "#C26D2D", .Unit = unit},
        {.Name = L("娱乐", "Leisure"), .Value = 980, .Color = "#5B5F97", .Unit = unit},
    };
  } else if (type == "checklist") {
    c.Icon = "activity";
    c.Name = L("今日待办", "Today's tasks");
    c.Description = L("待办事项与完成进度清单", "Task checklist with status badges");
    c.Sub = L("每日核心清单", "Daily essentials");
    c.Checklist = {
        {.Label = L("晨间复盘与排期", "Morning planning"), .Done = true, .Badge = "09:00", .Color = "#2A7B62"},
        {.Label = L("完成核心需求评审", "Finish design review"), .Done = true, .Badge = L("工作", "Work"),
         .Color = "#23537A"},
        {.Label = L("30 分钟有氧运动", "30-min cardio"), .Done = false, .Note = L("晚饭后", "After dinner"),
         .Badge = L("健康", "Health"), .Color = "#C26D2D"},
        {.Label = L("阅读 20 页书籍", "Read 20 pages"), .Done = false, .Badge = L("习惯", "Habit"), .Color = "#5B5F97"},
    };
  } else if (type == "kv") {
    c.Icon = "file-spreadsheet";
    c.Name = L("服务状态", "Service status");
    c.Description = L("核心指标与服务健康键值面板", "Key-value metrics and service health");
    c.Big = "99.98%";
    c.Sub = L("全部核心服务在线", "All core services online");
    c.KV = {
        {.Label = L("API 网关", "API Gateway"), .Value = "24 ms", .Sub = "Tokyo · edge", .Badge = "OK", .Status = "ok"},
        {.Label = L("主数据库", "Primary DB"), .Value = "42%", .Sub = L("连接池占用", "Pool usage"), .Status = "ok"},
        {.Label = L("任务队列", "Job Queue"), .Value = "18", .Sub = L("待处理任务", "Pending jobs"),
         .Badge = L("偏高", "Warm"), .Status = "warn"},
        {.Label = L("今日请求", "Requests today"), .Value = "128.4K", .Status = "info"},
    };
  } else if (type == "table") {
    c.Icon = "file-spreadsheet";
    c.Name = L("行情数据表", "Market table");
    c.Description = L("带排序、筛选与涨跌着色的结构化表格", "Sortable, searchable data table with status and delta badges");
    // Fixed text, not a count: it has to be kept equal to the number of sample rows below.
    c.Big = L("3 项", "3 items");
    c.Sub = L("点击表头排序，点单元格复制", "Click header to sort, cell to copy");
    // Cells are matched to columns by position, so each row lists name, value, change and status
    // in that order.
    c.Table = engine::TableSpec{
        .Columns = {{.Title = L("名称", "Name")},
                    {.Title = L("数值", "Value"), .Align = "right", .Format = "number"},
                    {.Title = L("涨跌", "Change"), .Align = "right", .Format = "delta"},
                    {.Title = L("状态", "Status"), .Format = "status"}},
        .Rows = {{L("黄金", "Gold"), "638.5", "+1.24%", "ok"},
                 {L("纳斯达克", "Nasdaq"), "19240", "+0.85%", "ok"},
                 {L("美元/人民币", "USD/CNY"), "7.23", "-0.18%", "info"}},
        .Searchable = true,
        .Compact = 4,
        .Striped = true};
  } else if (type == "countdown") {
    const int year = localYear(now);
    c.Icon = "bell";
    c.Name = L("新年倒计时", "New Year countdown");
    c.Description = L("重要日程与纪念日倒计时", "Countdown to target dates with progress");
    c.Layout.Summary = "hide";
    // The span runs from 1 January of the current local year to 1 January of the next, so in 2026
    // it is 2026-01-01 to 2027-01-01 and the present falls inside it.
    c.Countdown = {{.Label = L("距离下一年", "Until next year"), .Target = format("%d-01-01", year + 1),
                    .Start = format("%d-01-01", year), .Note = L("时光进度", "Year progress"), .Color = "#23537A",
                    .Style = "solid"}};
  } else if (type == "clock") {
    c.Icon = "calendar-days";
    c.Name = L("世界时钟", "World clock");
    c.Description = L("模拟表盘、数字或世界时区时钟", "Analog dial, digital or multi-timezone clock");
    c.Layout.Summary = "hide";
    // The zone numbers are hours from UTC: 8 for Shanghai, 0 for London, -5 for New York.
    c.Clock = {.Style = "analog",
               .Zones = {{L("北京 / 上海", "Shanghai"), 8}, {L("东京", "Tokyo"), 9}, {L("伦敦", "London"), 0},
                         {L("纽约", "New York"), -5}},
               .Seconds = true,
               .Color = "#23537A"};
  } else if (type == "contrib") {
    c.Icon = "calendar-days";
    c.Name = L("习惯打卡", "Habit tracker");
    c.Description = L("近 12 周每日打卡活跃热力格", "12-week daily habit contribution grid");
    c.Big = L("连续 12 天", "12-day streak");
    c.Sub = L("每日专注与运动", "Daily focus & exercise");
    c.Contrib = {.Color = "#2A7B62", .Max = 4, .Weeks = 12, .Unit = L(" 次", "x")};
    // As a day count, the date can be moved back across month and year ends: 83 days before
    // 2026-03-01 is 2025-12-08.
    const std::chrono::sys_days today{localDate(now)};
    // Counts down from 83 to 0, giving 84 cells, twelve weeks of seven days, oldest first and
    // today last. Every sixth day is 0; the others take (7n+3) mod 5, which stays within 0 to 4
    // and so never exceeds Max. For n = 83 that is 584 mod 5 = 4, for n = 2 it is 17 mod 5 = 2.
    for (int n = 83; n >= 0; --n) {
      c.Contrib.Cells.push_back({.Date = dateText(today - std::chrono::days{n}),
                                 .Value = n % 6 == 0 ? 0.0 : double((7 * n + 3) % 5)});
    }
  } else if (type == "bento") {
    c.Icon = "layout-grid";
    c.Name = L("Bento 看板", "Bento dashboard");
    c.Description = L("主指标、探针点阵与汇总胶囊嵌套看板", "Nested Bento board with hero, probes, and pills");
    c.Big = "203.0.113.10";
    c.Sub = L("网络与节点状态", "Network & edge status");
    c.Layout.Summary = "hide";
    c.Bento.Maskable = true;
    // The sample addresses come from blocks reserved for documentation, so they belong to no real
    // host.
    c.Bento.Hero = engine::BentoHero{.Label = "IPV4", .Flag = "cn", .Value = "203.0.113.10",
                                     .Location = L("中国 上海 电信", "China Shanghai Telecom"),
                                     .Meta = L("家庭宽带 (ISP)", "Residential (ISP)")};
    c.Bento.Probes = engine::BentoProbeGroup{.Title = L("网络连通性", "Connectivity"),
                                             .ActionText = L("查看更多 ›", "More ›"), .Columns = 3,
                                             .Items = sampleProbes()};
    c.Bento.Pills = engine::BentoPillGroup{
        .Title = L("出口汇总", "Exit Summary"),
        .Columns = 3,
        .Items = {{.Flag = "cn", .Value = "203.0.113.10", .Badge = L("直连", "Direct")},
                  {.Flag = "jp", .Value = "198.51.100.24", .Badge = L("国际", "Global")}}};
  } else {
    // Overwrites the type copied in above, so an unknown name such as "gauge" does not end up in a
    // record whose fields describe a line.
    c.Type = "line";
    c.Icon = "chart-line";
    c.Name = L("趋势曲线", "Trend curve");
    c.Description = L("自定义数值走势折线图", "Custom trend line chart");
    c.Big = "86.4";
    c.Sub = L("近 7 期变化", "Last 7 points");
    c.LineLabel = L("指标", "Metric");
    c.LineColor = "#3B82F6";
    c.LinePts = "72, 75.5, 74.2, 79, 82.5, 84.1, 86.4";
  }
  return c;
}

visualConfig defaultVisualConfig(app& a, std::string_view type) {
  return defaultVisualConfig(type, currentLang(), a.clock.Now());
}

// Works on its own copy of the fresh record and leaves old untouched. When old has no items, or
// the pair has no conversion, the fresh sample items remain: a kv record swapped to donut keeps
// its name but shows the four sample slices.
visualConfig swappedVisualConfig(const visualConfig& old, visualConfig n) {
  n.Name = old.Name;
  n.Description = old.Description;
  n.Icon = old.Icon;
  // Copied even when empty, because the sample headline would not describe the user's data.
  n.Big = old.Big;
  n.Sub = old.Sub;
  n.Menubar = old.Menubar;
  n.MenuBarCfg = old.MenuBarCfg;
  n.Platform = old.Platform;
  n.Layout = old.Layout;
  // Both views point into strings that are not modified below, which keeps them valid until the
  // return.
  const std::string_view from = old.Type, to = n.Type;
  const bool fromProgress = from == "progressBar" || from == "progressRing";
  if (fromProgress && !old.Progress.empty()) {
    if (to == "progressBar" || to == "progressRing") {
      // Just the items move; the bar or ring settings come from the fresh record, since the old
      // type has none for the new one.
      n.Progress = old.Progress;
    } else if (to == "table") {
      n.Table = swapTable({{.Title = "项目"},
                           {.Title = "当前", .Align = "right", .Format = "number"},
                           {.Title = "目标", .Align = "right", .Format = "number"},
                           {.Title = "完成度", .Align = "right", .Format = "badge"}});
      for (const engine::Progress& p : old.Progress) {
        // Cells follow the column order above. Raw copes with odd input: 4.5 of 6 gives "75%", a
        // value of 5 with a maximum of 0 gives "5%", and -3 of 10 gives "0%".
        n.Table.Rows.push_back({p.Name, progressCell(p.Value, p.Unit), progressCell(p.Max, p.Unit),
                                format("%.0f%%", p.Raw())});
      }
    }
  } else if (from == "donut" && !old.Slices.empty()) {
    if (to == "kv") {
      // The fresh record already holds sample rows, and the loop appends, so they must go first.
      n.KV.clear();
      for (const engine::Slice& s : old.Slices) {
        // A kv row has no unit field, so the unit is joined to the value; the table conversion
        // below gives it a column of its own, which leaves the number column plain.
        n.KV.push_back({.Label = s.Name, .Value = render::trimNum(s.Value) + s.Unit, .Color = s.Color});
      }
    } else if (to == "table") {
      n.Table = swapTable({{.Title = "分类"},
                           {.Title = "数值", .Align = "right", .Format = "number"},
                           {.Title = "单位", .Align = "center"}});
      for (const engine::Slice& s : old.Slices) n.Table.Rows.push_back({s.Name, render::trimNum(s.Value), s.Unit});
    }
  } else if (from == "checklist" && !old.Checklist.empty()) {
    if (to == "kv") {
      n.KV.clear();
      for (const engine::CheckItem& it : old.Checklist) {
        // Done maps to "ok" and open to "warn", the same "ok" that the kv to checklist conversion
        // reads back as done.
        n.KV.push_back({.Label = it.Label, .Value = doneText(it.Done), .Sub = it.Note, .Badge = it.Badge,
                        .Status = it.Done ? "ok" : "warn", .Color = it.Color});
      }
    } else if (to == "table") {
      n.Table = swapTable({{.Title = "状态", .Format = "badge"},
                           {.Title = "项目"},
                           {.Title = "标签", .Format = "badge"},
                           {.Title = "备注"}});
      for (const engine::CheckItem& it : old.Checklist) {
        n.Table.Rows.push_back({doneText(it.Done), it.Label, it.Badge, it.Note});
      }
    }
  } else if (from == "kv" && !old.KV.empty()) {
    if (to == "table") {
      n.Table = swapTable({{.Title = "指标"},
                           {.Title = "数值", .Align = "right"},
                           {.Title = "状态", .Format = "status"},
                           {.Title = "标签", .Format = "badge"},
                           {.Title = "说明"}});
      for (const engine::KVItem& k : old.KV) n.Table.Rows.push_back({k.Label, k.Value, k.Status, k.Badge, k.Sub});
    } else if (to == "checklist") {
      n.Checklist.clear();
      for (const engine::KVItem& k : old.KV) {
        // Only the exact status "ok" counts as done; "OK", "info" and "warn" all become open
        // tasks. The value moves into the note, so swapping back to kv shows it as Sub, with the
        // done text as the value.
        n.Checklist.push_back(
            {.Label = k.Label, .Done = k.Status == "ok", .Note = k.Value, .Badge = k.Badge, .Color = k.Color});
      }
    }
  } else if (from == "table" && to == "kv" && !old.Table.Rows.empty()) {
    n.KV.clear();
    for (const std::vector<std::string>& row : old.Table.Rows) {
      // Rows may have any number of cells, so each position is checked before it is read. {"x"}
      // gives a label alone; {"a", "b", "c", "d"} gives label a, value b and Sub "c · d". Column
      // titles are not used.
      engine::KVItem k;
      if (!row.empty()) k.Label = row[0];
      if (row.size() > 1) k.Value = row[1];
      if (row.size() > 2) k.Sub = text::Join(std::vector<std::string>(row.begin() + 2, row.end()), " · ");
      n.KV.push_back(std::move(k));
    }
  }
  return n;
}

// Discards the whole record, even when type is already the current one, which is how a user gets
// the samples back.
void applyTemplate(app& a, std::string_view type) {
  visualEditor& v = a.visual;
  v.cfg = defaultVisualConfig(a, type);
  v.tplOpen = false;
  v.metaIcon = v.cfg->Icon;
  v.metaMenubar = v.cfg->Menubar;
  v.metaPlat = 0;
  // Must come before applyVisualConfig, which rebuilds the layout from the flags; otherwise the
  // previous draft's flags would be written into the new source.
  setLayoutFlags(v, v.cfg->Layout);
  a.draft.Name = v.cfg->Name;
  applyVisualConfig(a);
  a.status = tr("已应用模板，修改后点「保存」生效");
}

void swapVisualType(app& a, std::string_view target) {
  visualEditor& v = a.visual;
  // Besides saving work, this protects the items: kv to kv matches no conversion and would come
  // back with sample rows.
  if (!v.cfg || v.cfg->Type == target) return;
  // The right side is complete before the assignment replaces the record it reads. The flags need
  // no update because the old layout is carried over.
  v.cfg = swappedVisualConfig(*v.cfg, defaultVisualConfig(a, target));
  applyVisualConfig(a);
  a.status = tr("已切换组件并保留已有数据");
}

}  // namespace vf
