// The files qroremote reads and writes.
#include "results.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>

namespace qroremote {

namespace {

using nlohmann::json;

constexpr size_t kCchName = 41, kCchLevel = 11, kCchFile = 256;
constexpr size_t kEntry = kCchName + kCchLevel + kCchFile;  // 308 bytes

// The result lines' status words, blank-padded to 15 characters in the log.
constexpr const char* kStatuses[] = {"SUCCEEDED", "FAILED", "SCREEN FAILURE", "CONFIRM_ERROR"};

std::string field(const char* p, size_t cch) { return std::string(p, strnlen(p, cch)); }

std::string rtrim(std::string s) {
  while (!s.empty() && (s.back() == ' ' || s.back() == '\r' || s.back() == '\n')) s.pop_back();
  return s;
}

bool read_whole(const std::string& path, std::string* out, std::string* err) {
  std::ifstream f(path, std::ios::binary);
  if (!f) {
    *err = path + ": " + std::strerror(errno);
    return false;
  }
  std::stringstream s;
  s << f.rdbuf();
  *out = s.str();
  return true;
}

std::string xml_escape(const std::string& s) {
  std::string out;
  for (unsigned char c : s) {
    switch (c) {
      case '&':
        out += "&amp;";
        break;
      case '<':
        out += "&lt;";
        break;
      case '>':
        out += "&gt;";
        break;
      case '"':
        out += "&quot;";
        break;
      case '\'':
        out += "&apos;";
        break;
      default:
        // Control characters other than tab and line ends are not allowed in XML 1.0.
        if (c < 0x20 && c != '\t' && c != '\n' && c != '\r')
          out += '?';
        else
          out += char(c);
    }
  }
  return out;
}

// "Wed Jan 02 02:03:55 1980" -> "1980-01-02T02:03:55"; "" when it is not one.
std::string iso_time(const std::string& stamp) {
  tm t{};
  const char* end = strptime(stamp.c_str(), "%a %b %d %H:%M:%S %Y", &t);
  if (!end) return "";
  char buf[32];
  std::strftime(buf, sizeof buf, "%Y-%m-%dT%H:%M:%S", &t);
  return buf;
}

std::string seconds_text(double s) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "%.3f", s < 0 ? 0.0 : s);
  return buf;
}

// A name reduced to its letters and digits: file names built from names
// replace their unsafe characters, each writer in its own way, and this
// compares them whatever the replacement was.
std::string letters_digits(const std::string& s) {
  std::string out;
  for (unsigned char c : s)
    if (std::isalnum(c)) out += char(c);
  return out;
}

// A text field of a data-file object, checked against its record's width.
bool text_of(const json& j, const char* key, size_t cch, std::string* out) {
  auto it = j.find(key);
  if (it == j.end() || !it->is_string()) return false;
  *out = it->get<std::string>();
  return out->size() < cch;
}

}  // namespace

std::string data_dir_from_env() {
  const char* v = std::getenv("QUINTARO");
  if (!v) return "";
  std::string d = v;
  while (!d.empty() && d.back() == ' ') d.pop_back();
  if (!d.empty() && d.back() == ';') d.pop_back();
  if (d.empty() || d.back() != '/') d += '/';
  return d;
}

std::string in_dir(const std::string& dir, const std::string& name) { return dir + name; }

bool read_pl_list(const std::string& path, std::vector<PLEntry>* out, std::string* err) {
  std::string bytes;
  if (!read_whole(path, &bytes, err)) return false;
  if (bytes.size() < 2) {
    *err = path + ": shorter than its count";
    return false;
  }
  size_t count = uint8_t(bytes[0]) | size_t(uint8_t(bytes[1])) << 8;
  if (bytes.size() < 2 + count * kEntry) {
    *err = path + ": holds fewer entries than its count of " + std::to_string(count);
    return false;
  }
  out->clear();
  for (size_t i = 0; i < count; ++i) {
    const char* e = bytes.data() + 2 + i * kEntry;
    out->push_back(
        {field(e, kCchName), field(e + kCchName, kCchLevel), field(e + kCchName + kCchLevel, kCchFile)});
  }
  return true;
}

int find_level(const std::vector<PLEntry>& list, const std::string& product, const std::string& level) {
  for (size_t i = 0; i < list.size(); ++i)
    if (list[i].product == product && list[i].level == level) return int(i);
  return -1;
}

bool read_level(const std::string& path, const std::string& data_dir, Level* out, std::string* err) {
  std::string text;
  if (!read_whole(path, &text, err)) return false;
  *out = Level{};
  // A product level created but never saved has an empty data file.
  if (text.find_first_not_of(" \t\r\n") == std::string::npos) return true;
  json j = json::parse(text, nullptr, false);
  if (j.is_discarded() || !j.is_object() || j.value("format", "") != "QUINTARO product level") {
    *err = path + ": not a product-level data file";
    return false;
  }
  auto bad = [&](const std::string& what) {
    *err = path + ": " + what;
    return false;
  };
  const json& groups = j.value("groups", json::array());
  const json& cases = j.value("cases", json::array());
  if (!groups.is_array() || !cases.is_array()) return bad("groups or cases are not lists");
  for (const json& c : cases) {
    std::string name;
    if (!c.is_object() || !text_of(c, "name", kCchName, &name)) return bad("a case without a valid name");
    const json& rec = c.value("recorded", json(0));
    bool recorded = rec.is_number() && rec.get<double>() != 0;
    // The run skips a case whose Recording File is an empty regular file; a
    // missing or unreadable one gives a result line (CONFIRM_ERROR).
    std::string file;
    if (recorded && text_of(c, "attachFile", kCchFile, &file)) {
      struct stat st {};
      std::string full = file.find('/') == std::string::npos ? in_dir(data_dir, file) : file;
      recorded = !(stat(full.c_str(), &st) == 0 && S_ISREG(st.st_mode) && st.st_size == 0);
    }
    out->recorded[name] = recorded;
  }
  for (const json& g : groups) {
    Level::Group group;
    if (!g.is_object() || !text_of(g, "name", kCchName, &group.name))
      return bad("a group without a valid name");
    const json& list = g.value("cases", json::array());
    if (!list.is_array()) return bad("group " + group.name + ": its cases are not a list");
    for (const json& c : list) {
      if (!c.is_string() || c.get<std::string>().size() >= kCchName)
        return bad("group " + group.name + ": a case name that is not a name");
      group.cases.push_back(c.get<std::string>());
    }
    out->groups.push_back(std::move(group));
  }
  return true;
}

int expected_replays(const Level& level, const std::vector<std::string>& groups) {
  int n = 0;
  for (const auto& g : level.groups) {
    if (std::find(groups.begin(), groups.end(), g.name) == groups.end()) continue;
    for (const auto& c : g.cases) {
      auto it = level.recorded.find(c);
      if (it != level.recorded.end() && it->second) ++n;
    }
  }
  return n;
}

bool parse_shard(const std::string& text, int* k, int* n) {
  int kk = 0, nn = 0, used = 0;
  if (std::sscanf(text.c_str(), "%d/%d%n", &kk, &nn, &used) != 2 || size_t(used) != text.size()) return false;
  if (nn < 1 || kk < 1 || kk > nn) return false;
  *k = kk;
  *n = nn;
  return true;
}

std::vector<std::string> shard_groups(const Level& level, int k, int n) {
  std::vector<std::string> out;
  for (size_t i = 0; i < level.groups.size(); ++i)
    if (int(i % size_t(n)) == k - 1) out.push_back(level.groups[i].name);
  return out;
}

bool parse_result_line(const std::string& raw, ResultLine* out) {
  std::string line = rtrim(raw);
  // Status from 2 (15 wide), start at 17, end at 43, case at 69 (41 wide), group at 110.
  if (line.size() < 111 || line.compare(0, 2, "  ") != 0) return false;
  std::string status = rtrim(line.substr(2, 15));
  if (std::find_if(std::begin(kStatuses), std::end(kStatuses), [&](const char* s) { return status == s; }) ==
      std::end(kStatuses))
    return false;
  if (line.compare(41, 2, "  ") != 0 || line.compare(67, 2, "  ") != 0) return false;
  out->status = status;
  out->start = line.substr(17, 24);
  out->end = line.substr(43, 24);
  out->case_name = rtrim(line.substr(69, 41));
  out->group = line.substr(110);
  out->text = line;
  return true;
}

bool is_abort_line(const std::string& line) {
  return line.find("User ABORTED replay on ") != std::string::npos;
}

void LogTail::skip_to_end() {
  struct stat st {};
  offset_ = stat(path_.c_str(), &st) == 0 ? st.st_size : 0;
}

std::vector<std::string> LogTail::read_new() {
  std::vector<std::string> lines;
  int fd = open(path_.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return lines;
  struct stat st {};
  if (fstat(fd, &st) == 0 && st.st_size < offset_) offset_ = 0;
  std::string buf;
  char chunk[8192];
  ssize_t n;
  while ((n = pread(fd, chunk, sizeof chunk, offset_ + off_t(buf.size()))) > 0) buf.append(chunk, size_t(n));
  close(fd);
  size_t last = buf.rfind('\n');
  if (last == std::string::npos) return lines;
  std::string whole = buf.substr(0, last + 1);
  offset_ += off_t(whole.size());
  std::istringstream in(whole);
  for (std::string l; std::getline(in, l);) lines.push_back(rtrim(l));
  return lines;
}

std::string junit_xml(const std::string& name, const std::vector<std::string>& groups,
                      const std::vector<Judged>& judged, const std::string& hostname) {
  std::vector<std::string> order = groups;
  for (const auto& j : judged)
    if (std::find(order.begin(), order.end(), j.line.group) == order.end()) order.push_back(j.line.group);
  int all_tests = 0, all_failures = 0, all_errors = 0;
  double all_time = 0;
  std::ostringstream suites;
  for (const auto& g : order) {
    int tests = 0, failures = 0, errors = 0;
    double time = 0;
    std::string stamp;
    std::ostringstream cases;
    for (const auto& j : judged) {
      if (j.line.group != g) continue;
      ++tests;
      time += j.seconds;
      if (stamp.empty()) stamp = iso_time(j.line.start);
      cases << "    <testcase name=\"" << xml_escape(j.line.case_name) << "\" classname=\"" << xml_escape(g)
            << "\" time=\"" << seconds_text(j.seconds) << "\">\n";
      const std::string& s = j.line.status;
      if (s == "FAILED" || s == "SCREEN FAILURE") {
        ++failures;
        cases << "      <failure type=\"" << xml_escape(s) << "\" message=\"" << xml_escape(s) << "\">"
              << xml_escape(j.line.text) << "</failure>\n";
      } else if (s != "SUCCEEDED") {
        ++errors;
        cases << "      <error type=\"" << xml_escape(s) << "\" message=\"" << xml_escape(s) << "\">"
              << xml_escape(j.line.text) << "</error>\n";
      }
      cases << "      <system-out>" << xml_escape(j.line.text) << "\nstart: " << xml_escape(j.line.start)
            << "\nend: " << xml_escape(j.line.end) << "\n";
      if (!j.attachment.empty()) cases << "[[ATTACHMENT|" << xml_escape(j.attachment) << "]]\n";
      cases << "</system-out>\n    </testcase>\n";
    }
    suites << "  <testsuite name=\"" << xml_escape(g) << "\" tests=\"" << tests << "\" failures=\""
           << failures << "\" errors=\"" << errors << "\" skipped=\"0\" time=\"" << seconds_text(time)
           << "\"";
    if (!stamp.empty()) suites << " timestamp=\"" << stamp << "\"";
    if (!hostname.empty()) suites << " hostname=\"" << xml_escape(hostname) << "\"";
    suites << ">\n" << cases.str() << "  </testsuite>\n";
    all_tests += tests;
    all_failures += failures;
    all_errors += errors;
    all_time += time;
  }
  std::ostringstream out;
  out << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
      << "<testsuites name=\"" << xml_escape(name) << "\" tests=\"" << all_tests << "\" failures=\""
      << all_failures << "\" errors=\"" << all_errors << "\" time=\"" << seconds_text(all_time) << "\">\n"
      << suites.str() << "</testsuites>\n";
  return out.str();
}

std::string find_failure_picture(const std::string& dir, const std::string& group,
                                 const std::string& case_name, long since) {
  DIR* d = opendir(dir.c_str());
  if (!d) return "";
  std::string want_group = letters_digits(group), want_case = letters_digits(case_name), best;
  time_t best_time = 0;
  while (dirent* e = readdir(d)) {
    std::string n = e->d_name;
    if (n.size() < 5 || strcasecmp(n.c_str() + n.size() - 4, ".png") != 0) continue;
    std::string plain = letters_digits(n.substr(0, n.size() - 4));
    if (plain.find(want_case) == std::string::npos || plain.find(want_group) == std::string::npos) continue;
    struct stat st {};
    std::string full = dir + (dir.empty() || dir.back() == '/' ? "" : "/") + n;
    if (stat(full.c_str(), &st) != 0 || st.st_mtime + 1 < since) continue;
    if (best.empty() || st.st_mtime >= best_time) {
      best = full;
      best_time = st.st_mtime;
    }
  }
  closedir(d);
  return best;
}

bool write_file_whole(const std::string& path, const std::string& content, std::string* err) {
  std::string dir = ".";
  if (size_t slash = path.rfind('/'); slash != std::string::npos)
    dir = slash == 0 ? "/" : path.substr(0, slash);
  std::string tmpl = path + ".XXXXXX";
  std::vector<char> name(tmpl.begin(), tmpl.end());
  name.push_back('\0');
  int fd = mkstemp(name.data());
  if (fd < 0) {
    *err = path + ": " + std::strerror(errno);
    return false;
  }
  bool ok = true;
  for (size_t done = 0; ok && done < content.size();) {
    ssize_t n = write(fd, content.data() + done, content.size() - done);
    if (n < 0 && errno == EINTR) continue;
    ok = n > 0;
    if (ok) done += size_t(n);
  }
  ok = ok && fchmod(fd, 0644) == 0 && fsync(fd) == 0;
  int saved = errno;
  ok = close(fd) == 0 && ok;
  if (ok && rename(name.data(), path.c_str()) != 0) {
    saved = errno;
    ok = false;
  }
  if (!ok) {
    unlink(name.data());
    *err = path + ": " + std::strerror(saved);
    return false;
  }
  if (int dfd = open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC); dfd >= 0) {
    fsync(dfd);
    close(dfd);
  }
  return true;
}

int exit_code_for(const std::vector<Judged>& judged) {
  if (judged.empty()) return kExitNothing;
  for (const auto& j : judged)
    if (j.line.status != "SUCCEEDED") return kExitFailed;
  return kExitPassed;
}

}  // namespace qroremote
