// What every harness shares. FUZZ_ENTRY names the harness's entry: the
// fuzzer's own in a fuzz build, fuzz_<name> when the ordinary tests replay
// the kept inputs through it (QRO_FUZZ_REPLAY). FUZZ_CHECK states a property
// of the reader: under the fuzzer a failure aborts, so the input is kept as
// a fault; under the tests it throws, and the test names the input.
#ifndef QRO_FUZZ_CHECK_H
#define QRO_FUZZ_CHECK_H

#include <cstddef>
#include <cstdio>
#include <cstdlib>

#ifdef QRO_FUZZ_REPLAY
#include <stdexcept>
#include <string>
#define FUZZ_ENTRY(name) int fuzz_##name(const unsigned char* data, size_t size)
#define FUZZ_CHECK(cond)                                                                \
  do {                                                                                  \
    if (!(cond))                                                                        \
      throw std::runtime_error(std::string(__FILE__) + ":" + std::to_string(__LINE__) + \
                               ": property failed: " #cond);                            \
  } while (0)
#else
#define FUZZ_ENTRY(name) extern "C" int LLVMFuzzerTestOneInput(const unsigned char* data, size_t size)
#define FUZZ_CHECK(cond)                                                               \
  do {                                                                                 \
    if (!(cond)) {                                                                     \
      std::fprintf(stderr, "%s:%d: property failed: %s\n", __FILE__, __LINE__, #cond); \
      std::abort();                                                                    \
    }                                                                                  \
  } while (0)
#endif

#endif
