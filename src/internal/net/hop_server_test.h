#pragma once
// A loopback server for redirect tests: it records every header and body of
// every request by path. "/same/<x>" answers 302 to "/landing/<x>" on itself,
// "/away/<x>" 302 and "/away307/<x>" 307 to "/landing/<x>" on another
// server; any other path answers {"value": "landed"}.

#include <map>
#include <memory>
#include <mutex>
#include <string>

#include <httplib.h>

#include "internal/net/server.h"

namespace vf::net {

class HopServer {
 public:
  explicit HopServer(std::string host, HopServer* other = nullptr) {
    auto svr = std::make_unique<httplib::Server>();
    auto handle = [this, other](const httplib::Request& req, httplib::Response& res) {
      {
        std::lock_guard lock(mu_);
        std::string& all = seen_[req.path];
        all += req.method + "\n";
        for (const auto& [k, v] : req.headers) all += k + ": " + v + "\n";
        all += req.body + "\n";
      }
      auto redirect = [&](std::string_view prefix, int status, HopServer* to) {
        if (!req.path.starts_with(prefix) || !to) return false;
        res.status = status;
        const std::string rest = "/landing/" + req.path.substr(prefix.size());
        res.set_header("Location", to == this ? rest : to->URL(rest));
        return true;
      };
      if (redirect("/same/", 302, this) || redirect("/away/", 302, other) || redirect("/away307/", 307, other)) return;
      res.set_content(R"({"value": "landed"})", "application/json");
    };
    svr->Get(R"(/(.*))", handle);
    svr->Post(R"(/(.*))", handle);
    srv_ = Must(LoopbackServer::Start(std::move(svr), 0, host));
  }
  std::string URL(const std::string& path) const { return srv_->BaseURL() + path; }
  // The method, every header line and the body of each request of path.
  std::string Seen(const std::string& path) {
    std::lock_guard lock(mu_);
    return seen_[path];
  }

 private:
  std::mutex mu_;  // guards seen_
  std::map<std::string, std::string> seen_;
  std::unique_ptr<LoopbackServer> srv_;
};

}  // namespace vf::net
