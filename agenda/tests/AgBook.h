#pragma once
// The appointment book loaded as the main program loads it (QLibrary, entry
// ShowAgenda) over a fresh agenda database with its own program folder; the
// window is freed when the book goes.
#include <QLibrary>

#include "AgAccoppia.h"
#include "AgMain.h"
#include "AgendaFixtures.h"

namespace agtest {

using ShowFn = void (*)(int, bool, const char16_t*, const char16_t*, bool);

// A Monday of the fixtures' appointments.
inline const QDate kMonday(2026, 12, 14);

struct AgBook {
  ProgramFolder folder;
  ui::ScriptedPrompter prompter;
  QString file;
  QLibrary lib{binFolder() + "/libLMAgenda.so"};
  ShowFn show = nullptr;
  explicit AgBook(const QString& settings = twoAgendas(), bool sideBySide = false) {
    file = newAgendaDb();
    writeSettings(file, settings);
    folder.setAgenda(file);
    prompter.setAcknowledgeBoxes(true);
    // The book opens on the day view (kind 1), or side by side.
    settings::IniFile setup(TDM1::CartellaDatiUtente() + "/SyncOutLook/setup");
    setup.WriteInteger("Visione", "TipoVis", 1);
    if (sideBySide) setup.WriteInteger("Visione", "VisAcc", 1);
    EXPECT_TRUE(lib.load()) << lib.errorString().toStdString();
    show = reinterpret_cast<ShowFn>(lib.resolve("ShowAgenda"));
  }
  ~AgBook() {
    if (show) show(3, false, u"", u"", false);
  }
  void call(int kind, const QString& agenda = {}, const QString& sigla = {}, bool admin = true, bool ro = false) {
    show(kind, ro, reinterpret_cast<const char16_t*>(agenda.utf16()), reinterpret_cast<const char16_t*>(sigla.utf16()),
         admin);
  }
  TAgAccForm* view() const { return qobject_cast<TAgAccForm*>(VistaCorrente.data()); }
  // The view on the fixtures' Monday.
  void reload() {
    view()->CurData = kMonday;
    view()->Avanza(100);
  }
  // Focus on the cell of a row (09.00 = 0) and an agenda column.
  void focus(int row, int n) {
    view()->cxDBGrid->setCurrentIndex(view()->model.index(row, view()->ModelColumnOf(n)));
  }
};

}  // namespace agtest
