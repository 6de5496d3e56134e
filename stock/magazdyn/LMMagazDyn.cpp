// libLMMagazDyn.so: the stock library the main and summaries programs open on
// first use. ApriConfig keeps the caller's configuration connection; every later
// call opens the stock database of config.ini [Database Mag] and closes it after,
// so no attachment outlives the call. Nothing thrown crosses into the caller: a
// failure is shown and logged.
#include <QDateTime>
#include <QDebug>
#include <QString>
#include <memory>

#include "DMMag.h"
#include "Distinte.h"
#include "MovimentiDlg.h"
#include "Prompter.h"
#include "StockNavigator.h"

namespace {

quintptr g_config = 0;  // the caller's configuration connection (db::Database*)

template <class F>
void guarded(const char* entry, F&& fn) {
  try {
    fn();
  } catch (const std::exception& e) {
    qWarning().noquote() << "LMMagazDyn" << entry << ":" << QString::fromUtf8(e.what());
    ui::error(QString::fromUtf8(e.what()));
  }
}

QString text(const char* s) { return s ? QString::fromUtf8(s) : QString(); }

}  // namespace

extern "C" {

__attribute__((visibility("default"))) void ApriConfig(quintptr handle) { g_config = handle; }

__attribute__((visibility("default"))) void ChiudiConfig() { g_config = 0; }

__attribute__((visibility("default"))) void ScaricoDaTerapia(const char* paziente, const char* terapia,
                                                              const char* operatore, int fase) {
  guarded("ScaricoDaTerapia", [&] {
    stock::TDMMag dm;
    dm.DataModuleCreate();
    if (!stock::ScaricoDaTerapia(dm, text(paziente), text(terapia), text(operatore), fase))
      qInfo().noquote() << "LMMagazDyn: nessuno scarico per la terapia" << text(terapia) << "fase" << fase;
  });
}

__attribute__((visibility("default"))) void CaricoDaFattura(const char* numero, const char* ragSoc, int idFatt,
                                                             double secsSinceEpoch) {
  guarded("CaricoDaFattura", [&] {
    stock::TDMMag dm;
    dm.DataModuleCreate();
    const QDate data = QDateTime::fromSecsSinceEpoch(qint64(secsSinceEpoch)).date();
    std::unique_ptr<stock::TCaricoFatDlg> dlg(
        stock::TCaricoFatDlg::CreateEx(dm, nullptr, text(numero), text(ragSoc), data, idFatt, true));
    stock::RunStockDialog(*dlg);
  });
}

}  // extern "C"
