#include "resformat.h"

#include <cstring>
#include <stdexcept>
#include <type_traits>

namespace pl::res {

namespace {

constexpr char kMagic[4] = {'Q', 'R', 'E', 'S'};

class Writer {
 public:
  std::vector<uint8_t> bytes;
  void u8(uint8_t v) { bytes.push_back(v); }
  void u16(uint32_t v) {
    u8(v & 0xFF);
    u8((v >> 8) & 0xFF);
  }
  void u32(uint32_t v) {
    u16(v & 0xFFFF);
    u16(v >> 16);
  }
  void text(const std::string& s) {
    if (s.size() > 0xFFFF) throw std::length_error("text longer than 65535 bytes");
    u16(static_cast<uint32_t>(s.size()));
    bytes.insert(bytes.end(), s.begin(), s.end());
  }
  void blob(const std::vector<uint8_t>& b) {
    if (b.size() > 0xFFFF) throw std::length_error("value longer than 65535 bytes");
    u16(static_cast<uint32_t>(b.size()));
    bytes.insert(bytes.end(), b.begin(), b.end());
  }
  void count(size_t n) {
    if (n > 0xFFFF) throw std::length_error("more than 65535 entries");
    u16(static_cast<uint32_t>(n));
  }
};

// Reads a bounded span; the first overrun latches `ok` false and every later
// read yields zeros, so the decoders need no check after each field.
class Reader {
 public:
  Reader(const uint8_t* p, size_t n) : p_(p), end_(p + n) {}
  bool ok = true;
  bool at_end() const { return p_ == end_; }
  size_t left() const { return static_cast<size_t>(end_ - p_); }
  uint8_t u8() { return take(1) ? p_[-1] : 0; }
  uint16_t u16() {
    if (!take(2)) return 0;
    return static_cast<uint16_t>(p_[-2] | (p_[-1] << 8));
  }
  uint32_t u32() {
    uint32_t lo = u16();
    return lo | (static_cast<uint32_t>(u16()) << 16);
  }
  std::string text() {
    uint16_t n = u16();
    if (!take(n)) return {};
    return std::string(reinterpret_cast<const char*>(p_ - n), n);
  }
  std::vector<uint8_t> blob() {
    uint16_t n = u16();
    if (!take(n)) return {};
    return std::vector<uint8_t>(p_ - n, p_);
  }
  const uint8_t* raw(size_t n) { return take(n) ? p_ - n : nullptr; }

 private:
  bool take(size_t n) {
    if (!ok || left() < n) {
      ok = false;
      return false;
    }
    p_ += n;
    return true;
  }
  const uint8_t* p_;
  const uint8_t* end_;
};

void put_pres(Writer& w, const std::vector<PresParam>& pres) {
  w.count(pres.size());
  for (const auto& p : pres) {
    w.u32(p.id);
    w.blob(p.value);
  }
}

bool get_pres(Reader& r, std::vector<PresParam>& pres) {
  uint16_t n = r.u16();
  for (uint16_t i = 0; i < n && r.ok; ++i) {
    PresParam p;
    p.id = r.u32();
    p.value = r.blob();
    pres.push_back(std::move(p));
  }
  return r.ok;
}

void put_menu(Writer& w, const std::vector<MenuItem>& items, int depth) {
  if (depth > kMaxMenuDepth) throw std::length_error("menu nested too deeply");
  w.count(items.size());
  for (const auto& it : items) {
    w.u16(it.style);
    w.u16(it.attr);
    w.u16(it.id);
    w.text(it.text);
    if (it.style & MIS_SUBMENU) put_menu(w, it.submenu, depth + 1);
  }
}

bool get_menu(Reader& r, std::vector<MenuItem>& items, int depth) {
  if (depth > kMaxMenuDepth) return false;
  uint16_t n = r.u16();
  for (uint16_t i = 0; i < n && r.ok; ++i) {
    MenuItem it;
    it.style = r.u16();
    it.attr = r.u16();
    it.id = r.u16();
    it.text = r.text();
    if ((it.style & MIS_SUBMENU) && !get_menu(r, it.submenu, depth + 1)) return false;
    items.push_back(std::move(it));
  }
  return r.ok;
}

void put_control(Writer& w, const ControlTemplate& c) {
  w.text(c.cls);
  w.text(c.text);
  w.u16(c.id);
  w.u16(static_cast<USHORT>(c.x));
  w.u16(static_cast<USHORT>(c.y));
  w.u16(static_cast<USHORT>(c.cx));
  w.u16(static_cast<USHORT>(c.cy));
  w.u32(c.style);
  put_pres(w, c.pres);
}

bool get_control(Reader& r, ControlTemplate& c) {
  c.cls = r.text();
  c.text = r.text();
  c.id = r.u16();
  c.x = static_cast<SHORT>(r.u16());
  c.y = static_cast<SHORT>(r.u16());
  c.cx = static_cast<SHORT>(r.u16());
  c.cy = static_cast<SHORT>(r.u16());
  c.style = r.u32();
  return get_pres(r, c.pres);
}

// Payload encoders and decoders by resource type.
void put_payload(Writer& w, const MenuTemplate& m) { put_menu(w, m.items, 0); }
bool get_payload(Reader& r, MenuTemplate& m) { return get_menu(r, m.items, 0); }

void put_payload(Writer& w, const AccelTable& t) {
  w.count(t.entries.size());
  for (const auto& e : t.entries) {
    w.u16(e.flags);
    w.u16(e.key);
    w.u16(e.cmd);
  }
}
bool get_payload(Reader& r, AccelTable& t) {
  uint16_t n = r.u16();
  for (uint16_t i = 0; i < n && r.ok; ++i) {
    AccelEntry e;
    e.flags = r.u16();
    e.key = r.u16();
    e.cmd = r.u16();
    t.entries.push_back(e);
  }
  return r.ok;
}

void put_payload(Writer& w, const DialogTemplate& d) {
  w.text(d.title);
  w.u16(static_cast<USHORT>(d.x));
  w.u16(static_cast<USHORT>(d.y));
  w.u16(static_cast<USHORT>(d.cx));
  w.u16(static_cast<USHORT>(d.cy));
  w.u32(d.style);
  w.u32(d.fcf);
  put_pres(w, d.pres);
  w.count(d.controls.size());
  for (const auto& c : d.controls) put_control(w, c);
}
bool get_payload(Reader& r, DialogTemplate& d) {
  d.title = r.text();
  d.x = static_cast<SHORT>(r.u16());
  d.y = static_cast<SHORT>(r.u16());
  d.cx = static_cast<SHORT>(r.u16());
  d.cy = static_cast<SHORT>(r.u16());
  d.style = r.u32();
  d.fcf = r.u32();
  if (!get_pres(r, d.pres)) return false;
  uint16_t n = r.u16();
  for (uint16_t i = 0; i < n && r.ok; ++i) {
    ControlTemplate c;
    if (!get_control(r, c)) return false;
    d.controls.push_back(std::move(c));
  }
  return r.ok;
}

void put_payload(Writer& w, const PointerImage& p) {
  w.u16(p.cx);
  w.u16(p.cy);
  w.u16(static_cast<USHORT>(p.x_hotspot));
  w.u16(static_cast<USHORT>(p.y_hotspot));
  w.u16(p.icon ? 1 : 0);
  const size_t n = size_t(p.cx) * p.cy;
  if (p.pels.size() != n || p.mask.size() != n) throw std::length_error("pointer image of the wrong size");
  for (ULONG pel : p.pels) w.u32(pel & 0xFFFFFF);
  for (uint8_t m : p.mask) w.u8(m ? 1 : 0);
}
bool get_payload(Reader& r, PointerImage& p) {
  p.cx = r.u16();
  p.cy = r.u16();
  p.x_hotspot = static_cast<SHORT>(r.u16());
  p.y_hotspot = static_cast<SHORT>(r.u16());
  p.icon = r.u16() != 0;
  const size_t n = size_t(p.cx) * p.cy;
  if (!r.ok || r.left() < n * 5) return false;  // checked before allocating
  p.pels.resize(n);
  for (auto& pel : p.pels) pel = r.u32() & 0xFFFFFF;
  p.mask.resize(n);
  for (auto& m : p.mask) m = r.u8() ? 1 : 0;
  return r.ok;
}

void put_payload(Writer& w, const HelpTable& t) {
  w.count(t.entries.size());
  for (const auto& e : t.entries) {
    w.u16(e.window);
    w.u16(e.subtable);
    w.u16(e.extended);
  }
}
bool get_payload(Reader& r, HelpTable& t) {
  uint16_t n = r.u16();
  for (uint16_t i = 0; i < n && r.ok; ++i) {
    HelpTableEntry e;
    e.window = r.u16();
    e.subtable = r.u16();
    e.extended = r.u16();
    t.entries.push_back(e);
  }
  return r.ok;
}

void put_payload(Writer& w, const HelpSubtable& t) {
  w.count(t.entries.size());
  for (const auto& [item, panel] : t.entries) {
    w.u16(item);
    w.u16(panel);
  }
}
bool get_payload(Reader& r, HelpSubtable& t) {
  uint16_t n = r.u16();
  for (uint16_t i = 0; i < n && r.ok; ++i) {
    USHORT item = r.u16();
    USHORT panel = r.u16();
    t.entries.emplace_back(item, panel);
  }
  return r.ok;
}

void put_payload(Writer& w, const std::string& s) { w.bytes.insert(w.bytes.end(), s.begin(), s.end()); }
bool get_payload(Reader& r, std::string& s) {
  size_t n = r.left();
  const uint8_t* p = r.raw(n);
  s.assign(reinterpret_cast<const char*>(p), n);
  return r.ok;
}

// Every map of a ResourceSet with its resource type, in one table, so that
// the encoder, the decoder and the counter cannot disagree.
template <typename Set, typename F>
void for_each_kind(Set& s, F&& f) {
  f(USHORT(RT_MENU), s.menus);
  f(USHORT(RT_ACCELTABLE), s.accels);
  f(USHORT(RT_DIALOG), s.dialogs);
  f(USHORT(RT_POINTER), s.pointers);
  f(USHORT(RT_HELPTABLE), s.help_tables);
  f(USHORT(RT_HELPSUBTABLE), s.help_subtables);
  f(USHORT(RT_STRING), s.strings);
  f(USHORT(RT_MESSAGE), s.messages);
}

}  // namespace

bool PointerImage::monochrome() const {
  for (ULONG pel : pels)
    if (pel != 0 && pel != 0xFFFFFF) return false;
  return true;
}

size_t ResourceSet::count() const {
  size_t n = 0;
  for_each_kind(*this, [&](USHORT, auto& map) { n += map.size(); });
  return n;
}

std::vector<uint8_t> encode(const ResourceSet& set) {
  Writer w;
  for (char c : kMagic) w.u8(static_cast<uint8_t>(c));
  w.u16(kFormatVersion);
  w.count(set.count());
  for_each_kind(set, [&](USHORT type, auto& map) {
    for (const auto& [id, obj] : map) {
      Writer payload;
      put_payload(payload, obj);
      w.u16(type);
      w.u16(id);
      w.u32(static_cast<uint32_t>(payload.bytes.size()));
      w.bytes.insert(w.bytes.end(), payload.bytes.begin(), payload.bytes.end());
    }
  });
  return std::move(w.bytes);
}

bool decode(const uint8_t* data, size_t size, ResourceSet& out, std::string& error) {
  out = ResourceSet{};
  if (!data) {
    error = "no resource data";
    return false;
  }
  Reader r(data, size);
  const uint8_t* magic = r.raw(4);
  if (!magic || std::memcmp(magic, kMagic, 4) != 0) {
    error = "not a compiled resource block";
    return false;
  }
  uint16_t version = r.u16();
  if (version != kFormatVersion) {
    error = "compiled resource block of version " + std::to_string(version) + ", expected " +
            std::to_string(kFormatVersion);
    return false;
  }
  uint16_t count = r.u16();
  if (!r.ok) {
    error = "compiled resource block cut short";
    return false;
  }
  for (uint16_t i = 0; i < count; ++i) {
    uint16_t type = r.u16();
    uint16_t id = r.u16();
    uint32_t len = r.u32();
    const uint8_t* payload = r.raw(len);
    if (!r.ok) {
      error = "compiled resource block cut short";
      return false;
    }
    bool known = false, good = false, dup = false;
    for_each_kind(out, [&](USHORT t, auto& map) {
      if (t != type || known) return;
      known = true;
      Reader pr(payload, len);
      typename std::remove_reference_t<decltype(map)>::mapped_type obj{};
      good = get_payload(pr, obj) && pr.ok && pr.at_end();
      if (good) dup = !map.emplace(id, std::move(obj)).second;
    });
    if (!known) {
      error = "unknown resource type " + std::to_string(type);
      return false;
    }
    if (!good) {
      error = "damaged resource (type " + std::to_string(type) + ", id " + std::to_string(id) + ")";
      return false;
    }
    if (dup) {
      error = "resource given twice (type " + std::to_string(type) + ", id " + std::to_string(id) + ")";
      return false;
    }
  }
  if (!r.at_end()) {
    error = "trailing bytes after the compiled resources";
    return false;
  }
  return true;
}

}  // namespace pl::res
