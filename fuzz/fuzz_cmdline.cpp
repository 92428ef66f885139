// qroremote's command line (remote/cmdline): any words, and any values of
// the variables it reads, through parse_command_line as qroremote's main
// calls it, with no desktop and no QUINTARO. The input is words separated by
// NUL bytes; a word "$NAME=value" sets that variable instead (QUINTARO,
// CI_NODE_INDEX, CI_NODE_TOTAL), the others follow "qroremote" in argv.
//
// What is checked besides survival: the same words give the same answer
// again; the answer is a request, help (0) or a usage error (4) with its
// text; a request's waits convert to milliseconds and its data directory
// ends in '/'; a shard taken is exactly the one written, in decimal digits
// that fit 32 bits, 1 <= K <= N, and one refused is one that is not; a first
// word that names no subcommand, when none is given, is named as the
// unknown command it is.
#include <cmath>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "cmdline.h"
#include "fuzz_check.h"

namespace {

using qroremote::Command;
using qroremote::Parsed;

const char* const kSubcommands[] = {"status",       "hide",         "logging", "open",
                                    "select-group", "select-case",  "run",     "run-all",
                                    "record",       "return-value", "ci"};

// The shard's numbers by another way than the program's: digits alone,
// their value kept exact in 64 bits until it passes 2^32 - 1.
bool number(const std::string& s, std::uint32_t* v) {
  if (s.empty() || s.size() > 20) return false;
  std::uint64_t x = 0;
  for (char c : s) {
    if (c < '0' || c > '9') return false;
    x = x * 10 + std::uint64_t(c - '0');
    if (x > 0xFFFFFFFFu) return false;
  }
  if (x == 0) return false;
  *v = std::uint32_t(x);
  return true;
}

bool shard(const std::string& s, std::uint32_t* k, std::uint32_t* n) {
  size_t slash = s.find('/');
  return slash != std::string::npos && number(s.substr(0, slash), k) && number(s.substr(slash + 1), n) &&
         *k <= *n;
}

bool same(const Parsed& a, const Parsed& b) {
  const qroremote::Request &x = a.request, &y = b.request;
  return a.code == b.code && a.out == b.out && a.err == b.err && x.command == y.command &&
         x.data_dir == y.data_dir && x.product == y.product && x.level == y.level && x.group == y.group &&
         x.case_name == y.case_name && x.groups == y.groups && x.junit == y.junit && x.sharded == y.sharded &&
         x.shard_k == y.shard_k && x.shard_n == y.shard_n;
}

bool seconds_ok(double s) { return std::isfinite(s) && std::fabs(s) <= 1e9; }

}  // namespace

FUZZ_ENTRY(cmdline) {
  std::vector<std::string> words{"qroremote"};
  std::map<std::string, std::string> env;
  std::string word;
  for (size_t i = 0; i <= size; ++i) {
    if (i < size && data[i] != 0) {
      word += char(data[i]);
      continue;
    }
    if (!word.empty() && word[0] == '$' && word.find('=') != std::string::npos)
      env[word.substr(1, word.find('=') - 1)] = word.substr(word.find('=') + 1);
    else if (i < size || !word.empty())
      words.push_back(word);
    word.clear();
  }
  std::vector<const char*> argv;
  for (const auto& w : words) argv.push_back(w.c_str());
  argv.push_back(nullptr);
  auto lookup = [&](const char* name) -> const char* {
    auto it = env.find(name);
    return it == env.end() ? nullptr : it->second.c_str();
  };

  const Parsed p = qroremote::parse_command_line(int(words.size()), argv.data(), lookup);
  FUZZ_CHECK(same(p, qroremote::parse_command_line(int(words.size()), argv.data(), lookup)));
  FUZZ_CHECK(p.code == -1 || p.code == 0 || p.code == 4);
  if (p.code == 0) FUZZ_CHECK(!p.out.empty() && p.err.empty());
  if (p.code == 4) FUZZ_CHECK(p.out.empty() && !p.err.empty() && p.err.back() == '\n');

  bool any_subcommand = false, any_shard_word = false;
  for (size_t i = 1; i < words.size(); ++i) {
    for (const char* s : kSubcommands) any_subcommand |= words[i] == s;
    any_shard_word |= words[i].compare(0, 7, "--shard") == 0;
  }
  if (!any_subcommand && words.size() > 1 && !words[1].empty() && words[1][0] != '-' && p.code != 0)
    FUZZ_CHECK(p.err.rfind("qroremote: unknown command \"" + words[1] + "\"\n", 0) == 0);

  // A refused shard is one the other reading refuses too.
  const std::string bad = "qroremote: bad shard \"";
  if (p.err.rfind(bad, 0) == 0) {
    size_t end = p.err.rfind("\" (K/N");
    FUZZ_CHECK(end != std::string::npos && end >= bad.size());
    std::uint32_t k = 0, n = 0;
    FUZZ_CHECK(!shard(p.err.substr(bad.size(), end - bad.size()), &k, &n));
  }
  const char* idx = lookup("CI_NODE_INDEX");
  const char* tot = lookup("CI_NODE_TOTAL");
  const bool env_shard = idx && tot && *idx && *tot;
  if (p.err.rfind("qroremote: bad shard from the environment", 0) == 0) {
    std::uint32_t k = 0, n = 0;
    FUZZ_CHECK(env_shard && !(number(idx, &k) && number(tot, &n) && k <= n));
  }
  if (p.code != -1) return 0;

  const qroremote::Request& r = p.request;
  FUZZ_CHECK(p.out.empty() && p.err.empty());
  FUZZ_CHECK(r.data_dir.empty() || r.data_dir.back() == '/');
  FUZZ_CHECK(seconds_ok(r.timeout_s) && seconds_ok(r.wait_s) && seconds_ok(r.stop_after_s));
  FUZZ_CHECK(r.slice_ms >= 1 && r.slice_ms <= 600000);
  FUZZ_CHECK(!r.sharded || r.command == Command::kCi);
  if (r.sharded) FUZZ_CHECK(r.shard_k >= 1 && r.shard_k <= r.shard_n);
  // A shard taken is the one written: from the variables when no word
  // gives --shard, else from a word that does (or, when the word is a
  // group's name after "--", from the variables still).
  std::uint32_t env_k = 0, env_n = 0;
  const bool env_taken =
      env_shard && number(idx, &env_k) && number(tot, &env_n) && env_k == r.shard_k && env_n == r.shard_n;
  if (r.command == Command::kCi && !any_shard_word) {
    FUZZ_CHECK(r.sharded == env_shard);
    if (env_shard) FUZZ_CHECK(env_taken);
  }
  if (r.sharded && any_shard_word) {
    bool found = env_taken;
    for (size_t i = 1; i < words.size() && !found; ++i) {
      std::string text;
      if (words[i].rfind("--shard=", 0) == 0)
        text = words[i].substr(8);
      else if (words[i] == "--shard" && i + 1 < words.size())
        text = words[i + 1];
      else
        continue;
      std::uint32_t k = 0, n = 0;
      found = shard(text, &k, &n) && k == r.shard_k && n == r.shard_n;
    }
    FUZZ_CHECK(found);
  }
  return 0;
}
