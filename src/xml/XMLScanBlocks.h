// The scanner's looks at the bytes a block at a time (XMLScanCore.h's TOps), for a block type of
// the processor's vectors: TBlock::Load(p) takes Width bytes from p; Is(c), Is(c, d) and
// Is(c, d, e) give the mask of those equal to any of the bytes named (bit i for the byte at
// p + i), Blank() the mask of those from 0 to 32, and BlankOr(c, d, e) of those or any named.
//
// The blocks read past the byte that ends a look: the input is followed by zero bytes enough for
// a block and one byte more (TXMLTokenizer::Slack), and a look ends at the latest at the first
// zero byte. XMLScanAVX2.cpp includes this file where its wider instructions are allowed.
#pragma once

#include <cstdint>

#include "xml/XMLScanCore.h"

namespace arbel::scan {

template <typename TBlock>
struct TBlockOps {
  static constexpr std::uint32_t Full =
      TBlock::Width == 32 ? ~std::uint32_t{0} : (std::uint32_t{1} << TBlock::Width) - 1;

  // The bits below the lowest one set; all when none is.
  static std::uint32_t Before(std::uint32_t stop) { return stop ? (stop & (0u - stop)) - 1 : Full; }
  static unsigned Lowest(std::uint32_t mask) { return static_cast<unsigned>(__builtin_ctz(mask)); }
  static unsigned Highest(std::uint32_t mask) {
    return 31 - static_cast<unsigned>(__builtin_clz(mask));
  }

  // The CRs, LFs, and spaces before a space, of the block at p.
  static std::uint32_t Normalised(const TBlock& block, const char* p) {
    return block.Is('\r', '\n') | (block.Is(' ') & TBlock::Load(p + 1).Is(' '));
  }

  static TGap Gap(const char* p) {
    TGap gap{nullptr, nullptr, nullptr, nullptr, false, false};
    for (;; p += TBlock::Width) {
      const TBlock block = TBlock::Load(p);
      const std::uint32_t stop = block.Is('<', 0);
      const std::uint32_t before = Before(stop);
      const std::uint32_t above = ~block.Blank() & before;
      // Where the text stands in this block: from its first byte on.
      std::uint32_t text = gap.First ? Full : 0;
      if (above) {
        if (!gap.First) {
          gap.First = p + Lowest(above);
          text = Full << Lowest(above);
        }
        gap.Last = p + Highest(above);
        if (block.Is('&', ']') & before) {
          gap.Ampersand = gap.Ampersand || (block.Is('&') & before);
          gap.Bracket = gap.Bracket || (block.Is(']') & before);
        }
      }
      if (text && !gap.Normalise) {
        const std::uint32_t normalised = Normalised(block, p) & before & text;
        if (normalised) gap.Normalise = p + Lowest(normalised);
      }
      if (stop) {
        gap.Stop = p + Lowest(stop);
        return gap;
      }
    }
  }

  // What a tag needs of the 64 bytes from p on: where the quotes stand, the stops of a value
  // ("<", byte 0), and the bytes that give a value flags (blanks, "&", ">", double quotes).
  struct TWindow {
    const char* Base;
    std::uint64_t Double, Single, Stop, Special;
  };
  static TWindow Window(const char* p) {
    TWindow window{p, 0, 0, 0, 0};
    for (unsigned k = 0; k < 64 / TBlock::Width; ++k) {
      const TBlock block = TBlock::Load(p + k * TBlock::Width);
      const unsigned shift = k * TBlock::Width;
      window.Double |= std::uint64_t{block.Is('"')} << shift;
      window.Single |= std::uint64_t{block.Is('\'')} << shift;
      window.Stop |= std::uint64_t{block.Is('<', 0)} << shift;
      window.Special |= std::uint64_t{block.BlankOr('&', '>', '"')} << shift;
    }
    return window;
  }

  // A value that ends within the tag's window is found there; its flags, when the window shows
  // it has any, from its bytes.
  static TQuoted Quoted(const TWindow& window, const char* p, char quote) {
    const auto offset = static_cast<unsigned>(p - window.Base);
    if (offset < 64) {
      const std::uint64_t stops =
          ((quote == '"' ? window.Double : window.Single) | window.Stop) >> offset;
      if (stops) {
        const auto length = static_cast<unsigned>(__builtin_ctzll(stops));
        const std::uint64_t within = (std::uint64_t{1} << length) - 1;
        const unsigned bytes = (window.Special >> offset) & within ? ValueBytes(p, p + length) : 0;
        return {p + length, bytes};
      }
    }
    return Quoted(p, quote);
  }

  // Most values hold no blank and no markup: one look at the block tells.
  static TQuoted Quoted(const char* p, char quote) {
    unsigned bytes = 0;
    for (;; p += TBlock::Width) {
      const TBlock block = TBlock::Load(p);
      const std::uint32_t stop = block.Is(quote, '<', 0);
      const std::uint32_t before = Before(stop);
      if (block.BlankOr('&', '>', '"') & before) {
        if (block.Is('&') & before) bytes |= qAmpersand;
        if (block.Is('>', '"') & before) bytes |= qMarkup;
        if (Normalised(block, p) & before) bytes |= qNormalise;
      }
      if (stop) return {p + Lowest(stop), bytes};
    }
  }
};

}  // namespace arbel::scan
