/*
 * Holds the icon table and answers whether a name is in it. The table is built once, on the first
 * call of Catalog, and callers then share that one constant object; Contains searches it through
 * the same function, so there is no second list of names to keep in step.
 */
#include "internal/iconcat/iconcat.h"

namespace vf::iconcat {

const std::vector<Category>& Catalog() {
  // Initialising a local static is thread-safe in C++, so simultaneous first calls build one
  // table. The strings fill the struct fields by position (key or name, Chinese, English); two
  // swapped strings would still compile.
  static const std::vector<Category> catalog = {
      {"weather",
       "天气",
       "Weather",
       {{"sun", "晴", "Sun"},
        {"cloud-sun", "多云", "Cloudy"},
        {"cloud-rain", "雨", "Rain"},
        {"wind", "风", "Wind"},
        {"thermometer", "气温", "Temperature"},
        {"zap", "雷雨", "Storm"}}},
      {"finance",
       "财经",
       "Finance",
       {{"dollar-sign", "汇率", "Exchange rate"},
        {"circle-dollar-sign", "币价", "Crypto"},
        {"coins", "金币", "Coins"},
        {"wallet", "钱包", "Wallet"},
        {"hand-coins", "积存", "Savings"},
        {"gem", "金价", "Gold"},
        {"trending-up", "上涨", "Up"},
        {"trending-down", "下跌", "Down"},
        {"candlestick-chart", "K 线", "Candles"},
        {"gauge", "额度", "Quota"}}},
      {"charts",
       "图表",
       "Charts",
       {{"chart-line", "曲线", "Line"},
        {"chart-column", "柱状", "Columns"},
        {"chart-bar-big", "大柱状", "Big bars"},
        {"chart-scatter", "散点", "Scatter"},
        {"activity", "活动", "Activity"},
        {"file-spreadsheet", "表格", "Spreadsheet"}}},
      {"time", "时间", "Time", {{"calendar-days", "日历", "Calendar"}, {"bell", "提醒", "Reminder"}}},
      {"body",
       "身体与生活",
       "Body and life",
       {{"scale", "体重", "Weight"}, {"thermometer", "体温", "Temperature"}, {"activity", "心率", "Heart"}}},
      {"ai", "智能", "AI", {{"bot", "助手", "Assistant"}, {"sparkles", "用量", "Usage"}, {"zap", "速度", "Speed"}}},
      {"data",
       "数据与网络",
       "Data and network",
       {{"globe", "网络", "Web"},
        {"download", "下载", "Download"},
        {"upload", "上传", "Upload"},
        {"refresh-cw", "刷新", "Refresh"},
        {"rotate-ccw", "重置", "Reset"},
        {"users", "社区", "Community"},
        {"user-round", "账号", "Account"},
        {"log-in", "登录", "Sign in"},
        {"log-out", "退出", "Sign out"}}},
      {"interface",
       "界面",
       "Interface",
       {{"house", "首页", "Home"},
        {"layout-grid", "总览", "Overview"},
        {"panel-left", "侧栏", "Sidebar"},
        {"settings", "设置", "Settings"},
        {"pencil-line", "编辑", "Edit"},
        {"copy", "复制", "Copy"},
        {"plus", "添加", "Add"},
        {"minus", "减", "Minus"},
        {"x", "关闭", "Close"},
        {"chevron-right", "展开", "Expand"},
        {"info", "说明", "Info"},
        {"square", "方块", "Square"},
        {"maximize-2", "大小", "Size"}}},
  };
  return catalog;
}

// A linear scan for an exact, case-sensitive match on the icon name alone: "sun" is found, its
// label "Sun" is not, and an empty name gives false. A repeated name such as "zap" matches at its
// first category, which is enough for a yes or no.
bool Contains(const std::string& name) {
  for (const auto& c : Catalog()) {
    for (const auto& i : c.Icons) {
      if (i.Name == name) return true;
    }
  }
  return false;
}

}  // namespace vf::iconcat
