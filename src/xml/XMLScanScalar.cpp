// The scanner's scalar path (XMLScanner.h): its looks walk the bytes one by one, for processors
// without vectors and as the plainest form of the looks of the other paths.
#include "xml/XMLScanCore.h"
#include "xml/XMLScanner.h"

namespace arbel {

namespace {

struct TScalarOps {
  static bool Normalised(const char* p) {
    return *p == '\r' || *p == '\n' || (*p == ' ' && p[1] == ' ');
  }

  static scan::TGap Gap(const char* p) {
    scan::TGap gap{nullptr, nullptr, nullptr, nullptr, false, false};
    for (;; ++p) {
      const char c = *p;
      if (c == '<' || c == 0) {
        gap.Stop = p;
        return gap;
      }
      if (static_cast<unsigned char>(c) > ' ') {
        if (!gap.First) gap.First = p;
        gap.Last = p;
        gap.Ampersand = gap.Ampersand || c == '&';
        gap.Bracket = gap.Bracket || c == ']';
      } else if (gap.First && !gap.Normalise && Normalised(p)) {
        gap.Normalise = p;
      }
    }
  }

  // A tag looks at its bytes one by one too.
  struct TWindow {};
  static TWindow Window(const char*) { return {}; }
  static scan::TQuoted Quoted(const TWindow&, const char* p, char quote) {
    return Quoted(p, quote);
  }

  static scan::TQuoted Quoted(const char* p, char quote) {
    unsigned bytes = 0;
    for (;; ++p) {
      const char c = *p;
      if (c == quote || c == '<' || c == 0) return {p, bytes};
      if (c == '&') bytes |= scan::qAmpersand;
      if (c == '>' || c == '"') bytes |= scan::qMarkup;
      if (Normalised(p)) bytes |= scan::qNormalise;
    }
  }
};

}  // namespace

void ScanXMLScalar(TXMLReading& reading) { scan::TScanner<TScalarOps>(reading).Run(); }

}  // namespace arbel
