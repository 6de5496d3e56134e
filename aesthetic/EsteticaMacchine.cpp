// The machine panel of "Diario Clinico" in the chart: built at creation and after
// the designer, a click opens the machine's log of the current folder.
#include <QCoreApplication>
#include <QLayout>
#include <QMainWindow>
#include <QPushButton>
#include <QTimer>

#include "DMTableSql.h"
#include "FbDatabase.h"
#include "EsteticaDlg.h"
#include "EsteticaMacchinariDlg.h"
#include "LogFile.h"
#include "Prompter.h"
#include "RecordButtons.h"
#include "DataSet.h"
#include "SqlDataSet.h"
#include "UnhandledError.h"

void TCartelleEstetica::CreaPannelloMacchine() {
  // Row 12 is written by the machine panel and by the food catalogue.
  MakeTableWritable(*IBImpDieteElettro, QStringLiteral("IMP_MODULE"));
  try {
    estetica::LeggiImpostazioniMacchinari(AdvPanelElettro, [this](QPushButton* b) { MacchinaClick(b); }, *IBImpDieteElettro);
  } catch (const std::exception& e) {
    // The chart opens all the same; the panel keeps the buttons it has.
    WriteLogLine(QStringLiteral("Medicina Estetica, pannello macchinari: %1").arg(QString::fromUtf8(e.what())),
                 QStringLiteral("messaggi"));
  }
  // Once the chart has its final size, the docked panels of the page are laid out again.
  if (!TimerResize) {
    TimerResize = new QTimer(this);
    TimerResize->setObjectName(QStringLiteral("TimerResize"));
    TimerResize->setInterval(1000);
    connect(TimerResize, &QTimer::timeout, this, [this] {
      TimerResize->stop();
      if (DockTerapie) {
        const QSize s = DockTerapie->size();
        DockTerapie->resize(s.width() - 10, s.height() - 10);
        DockTerapie->updateGeometry();
        if (DockTerapie->parentWidget() && DockTerapie->parentWidget()->layout())
          DockTerapie->parentWidget()->layout()->invalidate();
      }
    });
    TimerResize->start();
  }
}

void TCartelleEstetica::MacchinaClick(QPushButton* b) {
  if (!b || !PazienteAperto() || !DSCart->active() || DSCart->isEmpty()) return;
  ui::RunGuarded(QStringLiteral("Macchinari"), [this, b] {
    // 1. The folder's DIAGNOSI row, made when missing.
    IBMacchinari->close();
    const int paziente = DSCart->fieldByName(QStringLiteral("CODICE_CLIENTE")).asInteger();
    const int cartella = DSCart->fieldByName(QStringLiteral("NUMERO_CARTELLA")).asInteger();
    IBMacchinari->setParam(QStringLiteral("CODICE_CLIENTE"), paziente);
    IBMacchinari->setParam(QStringLiteral("NUMERO_CARTELLA"), cartella);
    IBMacchinari->open();
    if (IBMacchinari->isEmpty()) {
      IBMacchinari->append();
      IBMacchinari->fieldByName(QStringLiteral("CODICE_CLIENTE")).setAsInteger(paziente);
      IBMacchinari->fieldByName(QStringLiteral("NUMERO_CARTELLA")).setAsInteger(cartella);
      IBMacchinari->post();
    }
    IBMacchinari->close();
    // 2. - 3.
    auto* dlg = qobject_cast<estetica::TEsteticaMacchinariIntroDlg*>(MacchinariIntro.data());
    if (!dlg) {
      dlg = new estetica::TEsteticaMacchinariIntroDlg(this);
      dlg->DSImp = IBImpDieteElettro;
      MacchinariIntro = dlg;
    }
    dlg->Prepara(b->property("MaskTag").toInt(), b->text());
    // 4.
    dlg->ds = IBMacchinari;
    dlg->Carica();
    dlg->exec();
    // 5.
    if (dlg->isChanged) {
      QFont f = b->font();
      f.setBold(true);
      b->setFont(f);
    }
  });
}

void TCartelleEstetica::BottoniMacchinari() {
  {
    estetica::TEsteticaMacchnariDlg designer(this);
    designer.ds = IBImpDieteElettro;
    designer.exec();
  }
  // Its structure may no longer match.
  delete MacchinariIntro.data();
  ui::RunGuarded(QStringLiteral("Bottoni Macchinari"), [this] {
    estetica::LeggiImpostazioniMacchinari(AdvPanelElettro, [this](QPushButton* b) { MacchinaClick(b); }, *IBImpDieteElettro);
    if (PazienteAperto()) EvidenziaMacchinari();
  });
}

ds::DataSet* TCartelleEstetica::ApriTipiCartella() const {
  // The data module's folder types are opened for one module at a time (a new folder
  // opens them for its own): the chart reopens them for the module of its folder.
  auto* tipi = qobject_cast<ds::SqlDataSet*>(Source(QStringLiteral("DSTIPI_CART")));
  if (!tipi || !tipi->database() || !tipi->database()->connected()) return tipi && tipi->active() ? tipi : nullptr;
  int modulo = 7;
  if (DSCart && DSCart->active() && !DSCart->isEmpty() && !DSCart->fieldByName(QStringLiteral("MODULO")).isNull())
    modulo = DSCart->fieldByName(QStringLiteral("MODULO")).asInteger();
  if (!tipi->active() || tipi->paramByName(QStringLiteral("modulo")).value() != QVariant(modulo)) {
    tipi->close();
    tipi->setParam(QStringLiteral("modulo"), modulo);
    tipi->open();
  }
  return tipi;
}

QStringList TCartelleEstetica::TipiCartella() const {
  QStringList out;
  ds::DataSet* tipi = ApriTipiCartella();
  if (!tipi) return out;
  for (tipi->first(); !tipi->eof(); tipi->next()) out << tipi->fieldByName(QStringLiteral("DESCRIZIONE")).asString();
  return out;
}

void TCartelleEstetica::SfondoDaTipoCartella(const QString& tipo) {
  ds::DataSet* tipi = ApriTipiCartella();
  if (!tipi || !PazienteAperto() || !DSCart->active() || DSCart->isEmpty()) return;
  if (!tipi->locate(QStringLiteral("DESCRIZIONE"), tipo)) return;
  const QString grafico = tipi->fieldByName(QStringLiteral("GRAFICO")).asString();
  if (grafico.isEmpty()) return;
  // Tag -1: the folder's post skips the archive refresh; 1000: its scroll does nothing.
  const int cartella = DSCart->fieldByName(QStringLiteral("NUMERO_CARTELLA")).asInteger();
  struct Tag {
    ds::DataSet* d;
    ~Tag() { d->setTag(0); }
  } tag{DSCart};
  DSCart->setTag(-1);
  DSCart->edit();
  DSCart->fieldByName(QStringLiteral("GRAFICO")).setAsString(grafico);
  DSCart->post();
  DSCart->setTag(1000);
  DSCart->locate(QStringLiteral("NUMERO_CARTELLA"), cartella);
  DSCart->setTag(0);
  ui::showMessage(QStringLiteral("Lo sfondo della cartella clinica è stato impostato con ") + grafico);
}
