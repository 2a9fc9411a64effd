// The byte-string routines of the platform layer: replacing, trimming, ASCII case, ASCII
// comparisons and file names. Every routine is linear in the length of its input; StringReplace
// searches with the Knuth-Morris-Pratt automaton so that no pattern makes it quadratic.
#include <sys/stat.h>

#include <string>
#include <vector>

#include "arbel/rtl/Strings.h"

namespace arbel {

namespace {

constexpr char PathDelimiter = '/';
constexpr char ExtensionDelimiter = '.';

constexpr unsigned char AsciiLower(unsigned char c) {
  return c >= 'A' && c <= 'Z' ? c + ('a' - 'A') : c;
}
constexpr unsigned char AsciiUpper(unsigned char c) {
  return c >= 'a' && c <= 'z' ? c - ('a' - 'A') : c;
}

// Finds a pattern in a text, bytes compared as they are or ignoring ASCII case.
class PatternSearch {
 public:
  PatternSearch(std::string_view pattern, bool ignoreCase)
      : FPattern(pattern), FIgnoreCase(ignoreCase), FFailure(pattern.size() + 1, 0) {
    // FFailure[i]: the length of the longest proper border of the first i pattern bytes.
    std::size_t k = 0;
    for (std::size_t i = 1; i < FPattern.size(); ++i) {
      while (k > 0 && !Same(FPattern[i], FPattern[k])) k = FFailure[k];
      if (Same(FPattern[i], FPattern[k])) ++k;
      FFailure[i + 1] = k;
    }
  }

  // The offset of the first match at or after from, or npos.
  std::size_t Find(std::string_view text, std::size_t from) const {
    std::size_t k = 0;
    for (std::size_t i = from; i < text.size(); ++i) {
      while (k > 0 && !Same(text[i], FPattern[k])) k = FFailure[k];
      if (Same(text[i], FPattern[k])) ++k;
      if (k == FPattern.size()) return i + 1 - k;
    }
    return std::string_view::npos;
  }

 private:
  bool Same(char a, char b) const {
    if (!FIgnoreCase) return a == b;
    return AsciiLower(static_cast<unsigned char>(a)) == AsciiLower(static_cast<unsigned char>(b));
  }

  std::string_view FPattern;
  bool FIgnoreCase;
  std::vector<std::size_t> FFailure;
};

template <class Map>
AnsiString MapBytes(std::string_view s, Map map) {
  AnsiString out(s);
  for (char& c : out) c = static_cast<char>(map(static_cast<unsigned char>(c)));
  return out;
}

// The offset where the last path component begins.
std::size_t FileNameStart(std::string_view fileName) {
  const std::size_t slash = fileName.rfind(PathDelimiter);
  return slash == std::string_view::npos ? 0 : slash + 1;
}

}  // namespace

AnsiString StringReplace(std::string_view s, std::string_view oldPattern,
                         std::string_view newPattern, unsigned flags) {
  if (oldPattern.empty()) return AnsiString(s);
  const PatternSearch search(oldPattern, (flags & rfIgnoreCase) != 0);
  AnsiString out;
  out.reserve(s.size());
  std::size_t pos = 0;
  for (std::size_t match = search.Find(s, 0); match != std::string_view::npos;
       match = search.Find(s, pos)) {
    out.append(s.substr(pos, match - pos));
    out.append(newPattern);
    pos = match + oldPattern.size();
    if ((flags & rfReplaceAll) == 0) break;
  }
  out.append(s.substr(pos));
  return out;
}

AnsiString Trim(std::string_view s) {
  std::size_t first = 0;
  std::size_t last = s.size();
  while (first < last && static_cast<unsigned char>(s[first]) <= ' ') ++first;
  while (last > first && static_cast<unsigned char>(s[last - 1]) <= ' ') --last;
  return AnsiString(s.substr(first, last - first));
}

AnsiString UpperCase(std::string_view s) { return MapBytes(s, AsciiUpper); }

AnsiString LowerCase(std::string_view s) { return MapBytes(s, AsciiLower); }

int CompareText(std::string_view a, std::string_view b) {
  const std::size_t n = a.size() < b.size() ? a.size() : b.size();
  for (std::size_t i = 0; i < n; ++i) {
    const unsigned char ca = AsciiLower(static_cast<unsigned char>(a[i]));
    const unsigned char cb = AsciiLower(static_cast<unsigned char>(b[i]));
    if (ca != cb) return ca < cb ? -1 : 1;
  }
  return a.size() == b.size() ? 0 : (a.size() < b.size() ? -1 : 1);
}

bool SameText(std::string_view a, std::string_view b) {
  return a.size() == b.size() && CompareText(a, b) == 0;
}

AnsiString ExtractFileExt(std::string_view fileName) {
  const std::size_t dot = fileName.rfind(ExtensionDelimiter);
  if (dot == std::string_view::npos || dot < FileNameStart(fileName)) return AnsiString();
  return AnsiString(fileName.substr(dot));
}

AnsiString ExtractFilePath(std::string_view fileName) {
  return AnsiString(fileName.substr(0, FileNameStart(fileName)));
}

bool FileExists(std::string_view fileName) {
  if (fileName.empty() || fileName.find('\0') != std::string_view::npos) return false;
  struct stat info {};
  return stat(std::string(fileName).c_str(), &info) == 0 && !S_ISDIR(info.st_mode);
}

}  // namespace arbel
