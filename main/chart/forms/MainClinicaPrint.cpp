// Printing the chart: the print table filled before a template runs, and the
// chart picture handed to the template's "Picture1".
#include <QBuffer>

#include "DMShared.h"
#include "LogFile.h"
#include "MainClinica.h"
#include "Report.h"
#include "SidePanels.h"
#include "SqlDataSet.h"
#include "TClinIEDBTerList.h"

void TMainClinica::PreparaStampa() {
  FPrintPicture.clear();
  const QString sort = SortField();
  dmshared::RiempiStampaClinica(*DMClt, sort.isEmpty() ? QStringLiteral("viewid") : sort);
}

void TMainClinica::ReportBeforePrint(rpt::ReportObject& object) {
  if (object.kind != rpt::ObjectKind::Picture) return;
  if (object.name.compare(QLatin1String("Picture1"), Qt::CaseInsensitive) == 0) {
    if (FPrintPicture.isEmpty() && ClinDBTerList1) {
      QBuffer b(&FPrintPicture);
      b.open(QIODevice::WriteOnly);
      ClinDBTerList1->CreaPicture().save(&b, "PNG");
    }
    object.data = FPrintPicture;
  } else if (object.name.startsWith(QLatin1String("Firma"), Qt::CaseInsensitive)) {
    // "Firma..." objects: the patient's signature for a name with "Paz", else the operator's.
    if (!PanelFirme) return;
    const QImage sign = object.name.contains(QLatin1String("Paz"), Qt::CaseInsensitive) ? PanelFirme->PatientSignature()
                                                                                       : PanelFirme->OperatorSignature();
    object.data.clear();
    if (!sign.isNull()) {
      QBuffer b(&object.data);
      b.open(QIODevice::WriteOnly);
      sign.save(&b, "PNG");
    }
  }
}
