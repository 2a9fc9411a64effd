// The scanner's AVX2 path (XMLScanner.h): its looks take 32 bytes at a time. The library is built
// for the baseline processor, so only the functions of this path, between the pragmas below, are
// compiled for AVX2; XMLScanner.cpp takes the path only where the processor has it. Every header
// the walk includes is included before the pragmas, so that nothing else (no inline function or
// template of a header shared with other files) is compiled for AVX2; the walk's templates,
// instantiated here for this file's own block type, are.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>

#include "xml/XMLReading.h"
#include "xml/XMLScanner.h"
#include "xml/XMLSyntax.h"
#include "xml/XMLTokenizer.h"

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>

#if defined(__clang__)
#pragma clang attribute push(__attribute__((target("avx2,bmi"))), apply_to = function)
#else
#pragma GCC push_options
#pragma GCC target("avx2,bmi")
#endif

#include "xml/XMLScanBlocks.h"  // and the walk, XMLScanCore.h

namespace arbel {

namespace {

struct TAVX2Block {
  static constexpr unsigned Width = 32;
  __m256i Bytes;

  static TAVX2Block Load(const char* p) {
    return {_mm256_loadu_si256(reinterpret_cast<const __m256i*>(p))};
  }
  std::uint32_t Is(char c) const { return Mask(Equal(c)); }
  std::uint32_t Is(char c, char d) const { return Mask(_mm256_or_si256(Equal(c), Equal(d))); }
  std::uint32_t Is(char c, char d, char e) const {
    return Mask(_mm256_or_si256(_mm256_or_si256(Equal(c), Equal(d)), Equal(e)));
  }
  std::uint32_t Blank() const { return Mask(Low()); }
  std::uint32_t BlankOr(char c, char d, char e) const {
    return Mask(
        _mm256_or_si256(_mm256_or_si256(Low(), Equal(c)), _mm256_or_si256(Equal(d), Equal(e))));
  }

 private:
  __m256i Equal(char c) const { return _mm256_cmpeq_epi8(Bytes, _mm256_set1_epi8(c)); }
  // The bytes from 0 to 32: those that the unsigned maximum with 32 leaves at 32.
  __m256i Low() const {
    const __m256i space = _mm256_set1_epi8(' ');
    return _mm256_cmpeq_epi8(_mm256_max_epu8(Bytes, space), space);
  }
  static std::uint32_t Mask(__m256i bytes) {
    return static_cast<std::uint32_t>(_mm256_movemask_epi8(bytes));
  }
};

}  // namespace

void ScanXMLAVX2(TXMLReading& reading) {
  scan::TScanner<scan::TBlockOps<TAVX2Block>>(reading).Run();
}

}  // namespace arbel

#if defined(__clang__)
#pragma clang attribute pop
#else
#pragma GCC pop_options
#endif

#else

namespace arbel {

void ScanXMLAVX2(TXMLReading& reading) { ScanXMLScalar(reading); }

}  // namespace arbel

#endif
