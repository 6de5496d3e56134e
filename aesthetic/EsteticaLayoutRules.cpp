/*
 * Turns screen sizes and control positions into layout choices and moves a layout between memory
 * and one INI section. CaricaLayout and SalvaLayout have to agree on the section and on the key
 * spellings, including the numbered "pg" keys. What gets written or removed is decided by a code,
 * and LayoutCodeAfterNames derives that code from how the names dialog was closed.
 */
#include "EsteticaLayoutRules.h"

#include "IniFile.h"

namespace estetica {

const char* const SetupSection = "MedEstetica";

int TabColumnWidth(int screenWidth) { return screenWidth < 1001 ? 140 : 210; }
int TabHeight(int screenHeight) { return screenHeight <= 600 ? 30 : 37; }

// An insertion sort over indexes: each control goes before the first placed one that lies lower,
// or further right on the same line. The strict comparisons leave equal points in child order.
// Points (50,10), (0,10), (0,0) give 0, then 1 0, then 2 1 0.
QList<int> OrdinaTabOrder(const QList<QPoint>& topLefts) {
  QList<int> order;
  for (int i = 0; i < topLefts.size(); ++i) {
    const QPoint p = topLefts[i];
    int at = order.size();
    for (int k = 0; k < order.size(); ++k) {
      const QPoint q = topLefts[order[k]];
      if (q.y() > p.y() || (q.y() == p.y() && q.x() > p.x())) {
        at = k;
        break;
      }
    }
    order.insert(at, i);
  }
  return order;
}

namespace {
const QString section() { return QString::fromLatin1(SetupSection); }
// Same order as values[] in SalvaLayout, which pairs key and value by index.
const char* const kPanelKeys[] = {"DBRichEdit1", "cxDBImage1Left", "cxDBImage1Width", "PanelDatiPaz"};
}  // namespace

TEsteticaLayout CaricaLayout(const settings::IniFile& ini, const TEsteticaLayout& current) {
  TEsteticaLayout l = current;
  const QString s = section();
  l.DBRichEdit1 = ini.ReadInteger(s, QStringLiteral("DBRichEdit1"), current.DBRichEdit1);
  l.cxDBImage1Left = ini.ReadInteger(s, QStringLiteral("cxDBImage1Left"), current.cxDBImage1Left);
  l.cxDBImage1Width = ini.ReadInteger(s, QStringLiteral("cxDBImage1Width"), current.cxDBImage1Width);
  l.PanelDatiPaz = ini.ReadInteger(s, QStringLiteral("PanelDatiPaz"), current.PanelDatiPaz);
  l.AdvOfficePagerHeight = ini.ReadInteger(s, QStringLiteral("AdvOfficePagerHeight"), current.AdvOfficePagerHeight);
  // The caption list passed in sets how many names are read; the keys count from one, so
  // captions[0] is "pg1".
  for (int i = 0; i < l.captions.size() && i < 12; ++i)
    l.captions[i] = ini.ReadString(s, QStringLiteral("pg%1").arg(i + 1), current.captions[i]);
  return l;
}

void SalvaLayout(settings::IniFile& ini, int code, const TEsteticaLayout& current) {
  const QString s = section();
  switch (code) {
    case LayoutPanels: {
      const int values[] = {current.DBRichEdit1, current.cxDBImage1Left, current.cxDBImage1Width, current.PanelDatiPaz};
      for (int i = 0; i < 4; ++i) ini.WriteInteger(s, QString::fromLatin1(kPanelKeys[i]), values[i]);
      return;
    }
    case LayoutResetPanels:
      for (const char* k : kPanelKeys) ini.DeleteKey(s, QString::fromLatin1(k));
      return;
    case LayoutResetNames:
      ini.DeleteKey(s, QStringLiteral("AdvOfficePagerHeight"));
      for (int i = 1; i <= 12; ++i) ini.DeleteKey(s, QStringLiteral("pg%1").arg(i));
      return;
    case LayoutNames:
      ini.WriteInteger(s, QStringLiteral("AdvOfficePagerHeight"), current.AdvOfficePagerHeight);
      for (int i = 0; i < current.captions.size() && i < 12; ++i)
        ini.WriteString(s, QStringLiteral("pg%1").arg(i + 1), current.captions[i]);
      return;
    default: return;
  }
}

int LayoutCodeAfterNames(bool ok, int resetTag, int current) {
  if (!ok) return current;
  // Tag 1 gives 2 (LayoutResetNames) and tag 2 gives 3 (LayoutResetPanels).
  return resetTag > 0 ? resetTag + 1 : LayoutNames;
}

}  // namespace estetica
