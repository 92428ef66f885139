// Reading and writing 24-bit PNG files of 0x00RRGGBB pels (rows top-down),
// for reference pictures of the graphics tests.
#ifndef GPI_TEST_PNG_IO_H
#define GPI_TEST_PNG_IO_H

#include <cstdint>
#include <string>
#include <vector>

namespace gpitest {

struct Image {
  int32_t cx = 0, cy = 0;
  std::vector<uint32_t> pels;  // rows top-down
};

bool png_write(const std::string& path, const Image& img);
bool png_read(const std::string& path, Image& img);

}  // namespace gpitest

#endif
