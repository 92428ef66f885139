// The key-name string table.
#include "keynames.h"

#include <algorithm>
#include <array>
#include <cstring>

namespace klv {
namespace {

// Every scan code but 0x00, 0x54 to 0x56, 0x59 and those above 0x69 has
// a name: 101 in all. Names exactly as stored; 0x28, 0x2B and 0x35 read "/'", "3" and "//".
constexpr std::array<KeyName, 101> kKeyNames{{
    {0x01, "Escape"},       {0x02, "1"},           {0x03, "2"},          {0x04, "3"},
    {0x05, "4"},            {0x06, "5"},           {0x07, "6"},          {0x08, "7"},
    {0x09, "8"},            {0x0A, "9"},           {0x0B, "0"},          {0x0C, "-"},
    {0x0D, "="},            {0x0E, "Backspace"},   {0x0F, "Tab"},        {0x10, "q"},
    {0x11, "w"},            {0x12, "e"},           {0x13, "r"},          {0x14, "t"},
    {0x15, "y"},            {0x16, "u"},           {0x17, "i"},          {0x18, "o"},
    {0x19, "p"},            {0x1A, "["},           {0x1B, "]"},          {0x1C, "Newline"},
    {0x1D, "Left Control"}, {0x1E, "a"},           {0x1F, "s"},          {0x20, "d"},
    {0x21, "f"},            {0x22, "g"},           {0x23, "h"},          {0x24, "j"},
    {0x25, "k"},            {0x26, "l"},           {0x27, ";"},          {0x28, "/'"},
    {0x29, "~"},            {0x2A, "Left Shift"},  {0x2B, "3"},          {0x2C, "z"},
    {0x2D, "x"},            {0x2E, "c"},           {0x2F, "v"},          {0x30, "b"},
    {0x31, "n"},            {0x32, "m"},           {0x33, ","},          {0x34, "."},
    {0x35, "//"},           {0x36, "Right Shift"}, {0x37, "Pad *"},      {0x38, "Left Alt"},
    {0x39, "Space Bar"},    {0x3A, "Capslock"},    {0x3B, "F1"},         {0x3C, "F2"},
    {0x3D, "F3"},           {0x3E, "F4"},          {0x3F, "F5"},         {0x40, "F6"},
    {0x41, "F7"},           {0x42, "F8"},          {0x43, "F9"},         {0x44, "F10"},
    {0x45, "Num Lock"},     {0x46, "Scroll Lock"}, {0x47, "Pad 7"},      {0x48, "Pad 8"},
    {0x49, "Pad 9"},        {0x4A, "Pad -"},       {0x4B, "Pad 4"},      {0x4C, "Pad 5"},
    {0x4D, "Pad 6"},        {0x4E, "Pad +"},       {0x4F, "Pad 1"},      {0x50, "Pad 2"},
    {0x51, "Pad 3"},        {0x52, "Pad 0"},       {0x53, "Pad ."},      {0x57, "F11"},
    {0x58, "F12"},          {0x5A, "Enter"},       {0x5B, "Right Control"}, {0x5C, "Pad /"},
    {0x5D, "Print Screen"}, {0x5E, "Right Alt"},   {0x5F, "Pause"},      {0x60, "Home"},
    {0x61, "Up Arrow"},     {0x62, "Page Up"},     {0x63, "Left Arrow"}, {0x64, "Right Arrow"},
    {0x65, "End"},          {0x66, "Down Arrow"},  {0x67, "Page Down"},  {0x68, "Insert"},
    {0x69, "Delete"},
}};

static_assert(std::is_sorted(kKeyNames.begin(), kKeyNames.end(),
                             [](const KeyName &a, const KeyName &b) { return a.scan < b.scan; }));

}  // namespace

std::span<const KeyName> keyNames() { return kKeyNames; }

const char *keyNameOf(UCHAR scan)
{
  const auto it = std::lower_bound(kKeyNames.begin(), kKeyNames.end(), scan,
                                   [](const KeyName &k, UCHAR s) { return k.scan < s; });
  return (it != kKeyNames.end() && it->scan == scan) ? it->name : nullptr;
}

// Until the library carries its string table as a resource, names come from
// the table above; the results are those of loading string 300 + scan.
SHORT loadKeyName(HAB /*hab*/, UCHAR scan, SHORT cb, char *buf)
{
  if (!buf || cb <= 0) return 0;
  const char *name = keyNameOf(scan);
  if (!name) {
    buf[0] = '\0';
    return 0;
  }
  const size_t n = std::min(std::strlen(name), static_cast<size_t>(cb - 1));
  std::memcpy(buf, name, n);
  buf[n] = '\0';
  return static_cast<SHORT>(n);
}

}  // namespace klv
