#pragma once
// A data module on patient 12, folder 1 (see MoneyFixture.h) with the real payment,
// due-date and plan windows registered, a cash desk "CA" ("Cassa"), a bank "BK"
// ("Banca") and payment types "CO" (no desk) and "BA" (bank BK).
#include <QApplication>
#include <QImage>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <functional>

#include "DMClt.h"
#include "MoneyFixture.h"
#include "QuorDevice.h"
#include "RegPagDlg.h"
#include "RegPrev.h"
#include "Report.h"

namespace billingtest {

// The patient signs on the pad of the signature device when its window comes up:
// one stroke, then "Conferma".
inline void signOnPadWhenShown();

// A money editor's "Firma" pressed without a device, then with the pad (signed there):
// whether the picture showed each time, whether the button stayed, and what a report's
// "Firma*" picture object prints afterwards.
struct TFirmaSulPad {
  bool pictureWithout = true, pictureAfter = false, buttonAfter = true;
  QByteArray printed;
};
inline TFirmaSulPad firmaSulPad(TQuorDevice& device, QPushButton* button, QWidget* picture, rpt::Report* report,
                                const QString& objectName) {
  TFirmaSulPad out;
  device.UseUSBDevice = device.UseWifiDevice = device.UseServerQuor = device.UseWacom = device.UseTouchScreen = false;
  button->click();
  out.pictureWithout = !picture->isHidden();
  device.UseUSBDevice = true;
  signOnPadWhenShown();
  button->click();
  device.UseUSBDevice = false;
  out.pictureAfter = !picture->isHidden();
  out.buttonAfter = !button->isHidden();
  rpt::ReportObject object;
  object.kind = rpt::ObjectKind::Picture;
  object.name = objectName;
  report->OnBeforePrint(object);
  out.printed = object.data;
  return out;
}
// Nothing shown without a device, the pad's whole capture shown and printed, the button gone.
inline void expectSignedOnThePad(const TFirmaSulPad& f) {
  EXPECT_FALSE(f.pictureWithout);
  EXPECT_TRUE(f.pictureAfter);
  EXPECT_FALSE(f.buttonAfter);
  QImage signature;
  EXPECT_TRUE(signature.loadFromData(f.printed, "PNG"));
  EXPECT_EQ(signature.size(), QSize(316, 271));
}

inline void signOnPadWhenShown() {
  QTimer::singleShot(0, [] {
    QWidget* dlg = QApplication::activeModalWidget();
    QWidget* canvas = dlg ? dlg->findChild<QWidget*>("PadCanvas") : nullptr;
    if (!canvas) return;
    QTest::mousePress(canvas, Qt::LeftButton, {}, {30, 30});
    QMouseEvent move(QEvent::MouseMove, QPointF(200, 150), QPointF(200, 150), Qt::NoButton, Qt::LeftButton, {});
    QApplication::sendEvent(canvas, &move);
    QTest::mouseRelease(canvas, Qt::LeftButton, {}, {200, 150});
    dlg->findChild<QPushButton*>("BtnConferma")->click();
  });
}

class BillingDialogTest : public moneytest::MoneyTest {
protected:
  void SetUp() override {
    MoneyTest::SetUp();
    RegisterPaymentDialogs();
    cfg("insert into CASSA_BANCHE (SIGLA, DESCRIZIONE) values ('CA', 'Cassa')");
    cfg("insert into CASSA_BANCHE (SIGLA, DESCRIZIONE) values ('BK', 'Banca')");
    cfg("insert into TIPOPAG (SIGLA, DESCRIZIONE) values ('CO', 'Contanti')");
    cfg("insert into TIPOPAG (SIGLA, DESCRIZIONE, CASSABANCA) values ('BA', 'Bonifico', 'BK')");
  }
  void TearDown() override {
    auto& t = DMDialogs();
    t.RegPag = {};
    t.ScadNew = {};
    t.PianoScad = {};
    MoneyTest::TearDown();
  }
  QString one(const QString& q) { return rows(q).value(0); }
  // A money row of folder 1.
  void money(int id, int tipo, const char* importo, const QString& data, const QString& extra = {},
             const QString& values = {}) {
    sql(QString("insert into CONTAB (CODICE_CLIENTE, NUMERO_CARTELLA, AUTOID, TIPO, IMPORTO, DATA, INTESTAZIONE%1) "
                "values (12, 1, %2, %3, %4, '%5', 'H2'%6)")
            .arg(extra.isEmpty() ? QString() : ", " + extra)
            .arg(id)
            .arg(tipo)
            .arg(importo, data)
            .arg(values.isEmpty() ? QString() : ", " + values));
  }
  // A chart row of folder 1.
  void chart(int id, const char* dente, const char* fatto, const char* prezzo, const char* prezzoSc, int stato = 0,
             const char* idpag = "null", const char* descr = "Otturazione") {
    sql(QString("insert into CLINICA (CODICE_CLIENTE, NUMERO_CARTELLA, AUTOID, DENTE, DESCRIZIONE, FATTO, PREZZO, "
                "PREZZOSC, STATO, IDPAG, VIEWID) values (12, 1, %1, '%2', '%3', '%4', %5, %6, %7, %8, %1)")
            .arg(id)
            .arg(dente, descr, fatto, prezzo, prezzoSc)
            .arg(stato)
            .arg(idpag));
  }
  // What a user typing into a money or text box does.
  static void type(QLineEdit* e, const QString& text) {
    e->setText(text);
    emit e->textEdited(text);
  }
  static void click(QPushButton* b) { b->click(); }
  // The folder's quote editor opened as "Preventivo" opens it, act run while it is
  // shown; false when it never showed.
  bool openQuote(std::function<void(TRegPrevDlg&)> act) {
    bool shown = false;
    dmtest::whenShown<TRegPrevDlg>([&](TRegPrevDlg& d) {
      shown = true;
      act(d);
    });
    dm->ActionPreventivoExecute();
    return shown;
  }
  static QString today() { return QDate::currentDate().toString(Qt::ISODate); }
};

}  // namespace billingtest
