// The scanner's SSE2 path (XMLScanner.h): its looks take 16 bytes at a time. SSE2 is part of
// every x86-64 processor, so the library's baseline build has it; elsewhere the path is the
// scalar one.
#include "xml/XMLScanCore.h"
#include "xml/XMLScanner.h"

#if defined(__SSE2__)
#include <emmintrin.h>

#include "xml/XMLScanBlocks.h"
#endif

namespace arbel {

#if defined(__SSE2__)

namespace {

struct TSSE2Block {
  static constexpr unsigned Width = 16;
  __m128i Bytes;

  static TSSE2Block Load(const char* p) {
    return {_mm_loadu_si128(reinterpret_cast<const __m128i*>(p))};
  }
  std::uint32_t Is(char c) const { return Mask(Equal(c)); }
  std::uint32_t Is(char c, char d) const { return Mask(_mm_or_si128(Equal(c), Equal(d))); }
  std::uint32_t Is(char c, char d, char e) const {
    return Mask(_mm_or_si128(_mm_or_si128(Equal(c), Equal(d)), Equal(e)));
  }
  std::uint32_t Blank() const { return Mask(Low()); }
  std::uint32_t BlankOr(char c, char d, char e) const {
    return Mask(_mm_or_si128(_mm_or_si128(Low(), Equal(c)), _mm_or_si128(Equal(d), Equal(e))));
  }

 private:
  __m128i Equal(char c) const { return _mm_cmpeq_epi8(Bytes, _mm_set1_epi8(c)); }
  // The bytes from 0 to 32: those that the unsigned maximum with 32 leaves at 32.
  __m128i Low() const {
    const __m128i space = _mm_set1_epi8(' ');
    return _mm_cmpeq_epi8(_mm_max_epu8(Bytes, space), space);
  }
  static std::uint32_t Mask(__m128i bytes) {
    return static_cast<std::uint32_t>(_mm_movemask_epi8(bytes));
  }
};

}  // namespace

void ScanXMLSSE2(TXMLReading& reading) {
  scan::TScanner<scan::TBlockOps<TSSE2Block>>(reading).Run();
}

#else

void ScanXMLSSE2(TXMLReading& reading) { ScanXMLScalar(reading); }

#endif

}  // namespace arbel
