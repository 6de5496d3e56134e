#pragma once
// A data module on patient 12, folder 1 (see MoneyFixture.h) with the real payment,
// due-date and plan windows registered, a cash desk "CA" ("Cassa"), a bank "BK"
// ("Banca") and payment types "CO" (no desk) and "BA" (bank BK).
#include <QLineEdit>
#include <QPushButton>
#include <functional>

#include "DMClt.h"
#include "MoneyFixture.h"
#include "RegPagDlg.h"
#include "RegPrev.h"

namespace billingtest {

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
