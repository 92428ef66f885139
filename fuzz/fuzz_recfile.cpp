// The Recording File reader: any bytes as a file. The count is the length
// over 26, every whole record reads back as its bytes and no further one
// does, each record decodes and encodes to itself, and the text of the file
// reads back as the same bytes.
#include <cstring>
#include <vector>

#include "fuzz_check.h"
#include "recfile.h"
#include "rectext.h"

FUZZ_ENTRY(recfile) {
  FILE* f = tmpfile();
  FUZZ_CHECK(f != nullptr);
  if (size) FUZZ_CHECK(fwrite(data, 1, size, f) == size);
  FUZZ_CHECK(fflush(f) == 0);
  const LONG count = qroRecCount(f);
  FUZZ_CHECK(count == LONG(size / QRO_RECSIZE));
  QROREC rec;
  for (LONG i = 0; i < count; ++i) {
    FUZZ_CHECK(qroRecRead(f, i, &rec));
    FUZZ_CHECK(std::memcmp(rec.ab, data + size_t(i) * QRO_RECSIZE, QRO_RECSIZE) == 0);
    QMSG m;
    FUZZ_CHECK(qroRecDecode(&rec, &m));
    QROREC again;
    FUZZ_CHECK(qroRecEncode(&m, &again));
    FUZZ_CHECK(std::memcmp(again.ab, rec.ab, QRO_RECSIZE) == 0);
    (void)qroRecWindowRule(m.msg, m.mp1);
  }
  QROREC before;
  std::memset(before.ab, 0x5A, sizeof before.ab);
  rec = before;
  FUZZ_CHECK(!qroRecRead(f, count, &rec));
  FUZZ_CHECK(std::memcmp(rec.ab, before.ab, QRO_RECSIZE) == 0);  // a failed read leaves it
  fclose(f);

  std::vector<unsigned char> back;
  unsigned long line = 0;
  std::string why;
  FUZZ_CHECK(qroRecParse(qroRecText(data, size), back, &line, &why));
  FUZZ_CHECK(back.size() == size && (size == 0 || std::memcmp(back.data(), data, size) == 0));
  return 0;
}
