// The four balance providers and their one request.

#include <charconv>
#include <chrono>

#include "internal/base/format.h"
#include "internal/base/text.h"
#include "internal/usage/usage_internal.h"

namespace vf::usage {

namespace {

using namespace std::chrono_literals;

constexpr size_t maxBalanceBody = 1 << 20;
// The transport fails a body beyond its cap instead of cutting it, so it is
// allowed more than we read: a longer answer is cut below and then fails to
// decode, as a cut body should.
constexpr int64_t transportBodyCap = 8 << 20;

// The object under key of obj (nullptr when absent or null); anything but an
// object there is a decoding error, as it is for a typed record.
Result<const Json*> objectField(const Json& obj, std::string_view key) {
  const Json* v = json::Field(obj, key);
  if (!v || v->is_null()) return nullptr;
  VF_TRY(json::WantObject(*v, key));
  return v;
}

// Limit and used from the user's budget.
Report budgetReport(std::string unit, double balance, double budget) {
  Report r;
  r.Unit = std::move(unit);
  r.Balance = balance;
  r.HasBalance = true;
  if (budget > 0) {
    r.Limit = budget;
    r.Used = budget - balance;
  }
  return r;
}

// The amount under key of the "data" object of a balance answer.
Result<double> dataAmount(const Json& body, std::string_view key) {
  VF_TRY(json::WantObject(body, "balance answer"));
  const Json* data = VF_TRY(objectField(body, "data"));
  return data ? num(json::Field(*data, key)) : 0.0;
}

}  // namespace

Result<Json> getJSON(const Context& ctx, std::string_view address, std::string_view key,
                     const Options& opts) {
  std::string url(address);
  if (!opts.BaseURL.empty()) {
    const std::string_view base = text::TrimRight(opts.BaseURL, "/");
    std::string_view rest = address;
    if (rest.starts_with("https://")) rest.remove_prefix(8);
    auto slash = rest.find('/');
    url = std::string(base) + std::string(slash == std::string_view::npos ? "" : rest.substr(slash));
  }

  auto [reqCtx, cancel] = WithTimeoutCancel(ctx, 15s);
  CancelGuard guard(cancel);
  net::Request req;
  req.Method = "GET";
  req.URL = url;
  req.Header.Set("Authorization", "Bearer " + std::string(key));
  req.MaxBody = transportBodyCap;
  std::shared_ptr<net::RoundTripper> client = opts.HTTP;
  if (!client) client = net::DefaultClient();
  auto resp = client->RoundTrip(reqCtx, req);
  if (!resp) return Errorf("请求失败：%w", resp.error());

  std::string_view body = resp->Body;
  if (body.size() > maxBalanceBody) body = body.substr(0, maxBalanceBody);
  const int code = resp->StatusCode;
  if (code == 401 || code == 403) {
    return Error(format("密钥不对或没有权限（HTTP %d）", code)).WithHTTPStatus(code);
  }
  if (code >= 200 && code <= 299) return json::Parse(body);
  return Errorf("HTTP %d", code).WithHTTPStatus(code);
}

double num(const Json* v) {
  if (!v) return 0;
  if (v->is_number()) return v->get<double>();
  if (!v->is_string()) return 0;
  std::string s;
  for (char c : v->get_ref<const std::string&>()) {
    if (c != ',') s.push_back(c);
  }
  std::string_view t = s;
  // from_chars takes no "+" sign; a decimal reader does.
  if (t.starts_with('+') && !(t.size() > 1 && (t[1] == '-' || t[1] == '+'))) t.remove_prefix(1);
  double out = 0;
  auto [end, ec] = std::from_chars(t.data(), t.data() + t.size(), out);
  if (ec != std::errc() || end != t.data() + t.size() || t.empty()) return 0;
  return out;
}

Result<Report> deepseek::Fetch(const Context& ctx, const Options& opts) const {
  Json body = VF_TRY(getJSON(ctx, DeepSeekBalanceURL, opts.Key, opts));
  VF_TRY(json::WantObject(body, "balance answer"));
  std::vector<Json> infos;
  VF_TRY(json::Reader(body).Get("balance_infos", infos).Status());
  if (infos.empty()) return Error("响应里没有余额");
  // The whole list must decode, as a typed record would; only the first counts.
  std::string currency;
  for (size_t i = 0; i < infos.size(); ++i) {
    VF_TRY(json::WantObject(infos[i], "balance_infos"));
    std::string c;
    VF_TRY(json::Reader(infos[i]).Get("currency", c).Status());
    if (i == 0) currency = c;
  }
  const Json& first = infos[0];
  return budgetReport(currency, num(json::Field(first, "total_balance")), opts.Budget);
}

Result<Report> openrouter::Fetch(const Context& ctx, const Options& opts) const {
  Json body = VF_TRY(getJSON(ctx, OpenRouterCreditsURL, opts.Key, opts));
  VF_TRY(json::WantObject(body, "balance answer"));
  const Json* data = VF_TRY(objectField(body, "data"));
  double credits = 0;
  double usage = 0;
  if (data) VF_TRY(json::Reader(*data).Get("total_credits", credits).Get("total_usage", usage).Status());
  Report r;
  r.Unit = "USD";
  r.Balance = credits - usage;
  r.HasBalance = true;
  r.Limit = credits;
  r.Used = usage;
  return r;
}

Result<Report> moonshot::Fetch(const Context& ctx, const Options& opts) const {
  Json body = VF_TRY(getJSON(ctx, MoonshotBalanceURL, opts.Key, opts));
  double balance = VF_TRY(dataAmount(body, "available_balance"));
  return budgetReport("CNY", balance, opts.Budget);
}

Result<Report> siliconflow::Fetch(const Context& ctx, const Options& opts) const {
  Json body = VF_TRY(getJSON(ctx, SiliconFlowInfoURL, opts.Key, opts));
  double balance = VF_TRY(dataAmount(body, "totalBalance"));
  return budgetReport("CNY", balance, opts.Budget);
}

}  // namespace vf::usage
