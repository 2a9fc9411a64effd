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

  // The CRs, LFs, and spaces before a space, of the block: a space at its end is taken for one
  // that may be (the normalisation looks again).
  static std::uint32_t Normalised(const TBlock& block) {
    const std::uint32_t spaces = block.Is(' ');
    constexpr std::uint32_t Last = std::uint32_t{1} << (TBlock::Width - 1);
    return block.Is('\r', '\n') | (spaces & ((spaces >> 1) | Last));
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
        const std::uint32_t normalised = Normalised(block) & before & text;
        if (normalised) gap.Normalise = p + Lowest(normalised);
      }
      if (stop) {
        gap.Stop = p + Lowest(stop);
        return gap;
      }
    }
  }

  // What a tag needs of the 32 bytes from p on: where the quotes stand, the stops of a value
  // ("<", byte 0), and the bytes that give a value flags (blanks, "&", ">", double quotes).
  static constexpr unsigned WindowSize = 32;
  struct TWindow {
    const char* Base;
    std::uint32_t Double, Single, Stop, Special;
  };
  static TWindow Window(const char* p) {
    TWindow window{p, 0, 0, 0, 0};
    for (unsigned k = 0; k < WindowSize / TBlock::Width; ++k) {
      const TBlock block = TBlock::Load(p + k * TBlock::Width);
      const unsigned shift = k * TBlock::Width;
      window.Double |= block.Is('"') << shift;
      window.Single |= block.Is('\'') << shift;
      window.Stop |= block.Is('<', 0) << shift;
      window.Special |= block.BlankOr('&', '>', '"') << shift;
    }
    return window;
  }

  // A value that ends within the tag's window is found there, its flags, when the window shows
  // it has any, from its bytes; a tag that goes on past its window gets a new one.
  static TQuoted Quoted(TWindow& window, const char* p, char quote) {
    auto offset = static_cast<unsigned>(p - window.Base);
    if (offset >= WindowSize) {
      window = Window(p);
      offset = 0;
    }
    const std::uint32_t stops =
        ((quote == '"' ? window.Double : window.Single) | window.Stop) >> offset;
    if (!stops) return Quoted(p, quote);
    const unsigned length = Lowest(stops);
    const std::uint32_t within = (std::uint32_t{1} << length) - 1;
    const unsigned bytes = (window.Special >> offset) & within ? ValueBytes(p, p + length) : 0;
    return {p + length, bytes};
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
        if (Normalised(block) & before) bytes |= qNormalise;
      }
      if (stop) return {p + Lowest(stop), bytes};
    }
  }
};

}  // namespace arbel::scan
