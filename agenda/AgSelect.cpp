// The window's selectors (groups, agendas, operators, activities, colours), the
// agenda lock, and the opening of agenda database files.
#include <QActionGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QFile>
#include <QLineEdit>
#include <QMenu>
#include <QPainter>
#include <QToolBar>

#include "AgAbs.h"
#include "AgGridPaint.h"
#include "AgMain.h"
#include "DM1.h"
#include "DatabaseDlg.h"
#include "FbDatabase.h"
#include "FontText.h"
#include "Ftp.h"
#include "LmError.h"
#include "Prompter.h"
#include "ShortCommands.h"
#include "UnhandledError.h"
#include "dbNameUtils.h"
#include "SecretStore.h"

namespace {
// Everything after the first '=', so a value may hold further '=' signs: "a=b=c" gives "b=c". A
// line without '=' gives an empty value, while keyOf returns that line whole.
QString valueOf(const QString& line) { return line.section(QLatin1Char('='), 1); }
QString keyOf(const QString& line) { return line.section(QLatin1Char('='), 0, 0); }
const QString kAg = QStringLiteral("Database Ag");
}  // namespace

// Rebuilds the colour bar from scratch, one button for each CustomColors entry plus a final "A"
// that sends colour 0. Without DM1 or its ini file the bar is left as it is.
void TQUOR_AGENDA::CaricaBarraColori() {
  if (!DM1 || !DM1->iniF) return;
  TBXColori->setUpdatesEnabled(false);
  TBXColori->clear();
  for (int i = 0; i < DM1->CustomColors.size(); ++i) {
    bool ok = false;
    // The colour after '=' is written in hexadecimal: "x=FF00" becomes 65280. The colours in
    // listAtt, by contrast, are read as decimal.
    const int c = valueOf(DM1->CustomColors[i]).toInt(&ok, 16);
    // Hints are paired with colours by position; a colour beyond the end of listHint gets an empty
    // label.
    const QString label = i < DM1->listHint.size() ? valueOf(DM1->listHint[i]) : QString();
    QAction* b = TBXColori->addAction(AgColourIcon(c), label);
    b->setObjectName(QStringLiteral("Colore%1").arg(i));
    b->setToolTip(label);
    b->setData(c);
    // The colour is captured by value, but the view is looked up at the click, because opening a
    // file deletes the view and sets VistaCorrente to null while these buttons stay.
    connect(b, &QAction::triggered, this, [c] {
      if (VistaCorrente) VistaCorrente->CambiaColore(c);
    });
  }
  QAction* undo = TBXColori->addAction(QStringLiteral("A"));
  undo->setObjectName(QStringLiteral("ColoreNessuno"));
  undo->setToolTip(QStringLiteral("Nessun colore"));
  undo->setData(0);
  connect(undo, &QAction::triggered, this, [] {
    if (VistaCorrente) VistaCorrente->CambiaColore(0);
  });
  TBXColori->setUpdatesEnabled(true);
}

// Rebuilds the agenda buttons, their menu entries and the "Accoppiata" button for one group. It
// neither sets indexCurGr nor refreshes the view when buttons are made, so callers do that
// themselves, as ComboBoxGrChange does.
void TQUOR_AGENDA::CaricaAgendeGruppo(int group) {
  if (!DM1) return;
  MenuAgenda->clear();
  // The buttons are children of the window, so clearing the toolbar would only detach them; they
  // have to be deleted here or they would pile up at each change of group.
  for (QAction* a : m_agButtons) delete a;
  m_agButtons.clear();
  delete m_accButton;
  m_accButton = nullptr;
  TBXToolbarAg->clear();
  int g = 0;
  // listAg holds the agendas of all groups one after another and listNumAg the size of each group.
  // With sizes 3 and 2, group 1 starts at g = 3 and covers entries 3 and 4.
  for (int i = 0; i < group && i < DM1->listNumAg.size(); ++i) g += DM1->listNumAg[i].toInt();
  // A group outside listNumAg counts as 0 agendas, and the count is cut to what listAg really
  // holds past g, so the loop below cannot run beyond its end.
  const int k = std::min(DM1->listNumAg.value(group).toInt(), int(DM1->listAg.size()) - g);
  // A group with a single agenda gets no buttons at all. m_agButtons then stays empty, and
  // SelectAgenda returns at once.
  const bool visible = k > 1;
  TBXToolbarAg->setVisible(visible);
  Action(QStringLiteral("ActionVisAccoppia"))->setVisible(visible);
  if (visible) {
    TBXToolbarAg->setUpdatesEnabled(false);
    for (int i = 0; i < k; ++i) {
      const QString name = DM1->listAg[size_t(g + i)].agenda;
      // Records count from 1 and follow the order of listAg, so entry g + i is record g + i + 1.
      // This moves the current record of the shared dxOrari.
      DM1->dxOrari.setRecNo(g + i + 1);
      const int colore = DM1->dxOrari.fieldByName(QStringLiteral("Colore")).asInteger();
      QAction* b = new QAction(AgColourIcon(colore), name, this);
      b->setObjectName(QStringLiteral("AgendaButton%1").arg(i));
      b->setToolTip(name + QStringLiteral("  (Ctrl %1)").arg(i + 1));
      b->setData(i);
      b->setCheckable(true);
      // Checking the button from code does not emit triggered, so SelectAgenda is not run while
      // the bar is being built.
      b->setChecked(i == 0);
      m_agGroup->addAction(b);
      TBXToolbarAg->addAction(b);
      connect(b, &QAction::triggered, this, [this, i] {
        // SelectAgenda throws when the agenda is locked; the error is reported here, since an
        // exception must not escape from a slot into Qt's event loop.
        try {
          SelectAgenda(i);
        } catch (...) {
          ui::ReportUnhandledError(std::current_exception(), QStringLiteral("Agenda"));
        }
      });
      m_agButtons << b;
      QAction* m = MenuAgenda->addAction(name);
      m->setData(i);
      if (i < 9) m->setShortcut(QKeySequence(Qt::CTRL | Qt::Key(Qt::Key_1 + i)));
      // The menu entry triggers the button instead of calling SelectAgenda itself, so both take
      // the same path, error report included.
      connect(m, &QAction::triggered, b, &QAction::trigger);
    }
    m_accButton = new QAction(QStringLiteral("Accoppiata"), this);
    m_accButton->setObjectName(QStringLiteral("AgendaButtonAccoppiata"));
    m_accButton->setCheckable(true);
    m_agGroup->addAction(m_accButton);
    TBXToolbarAg->addAction(m_accButton);
    connect(m_accButton, &QAction::triggered, Action(QStringLiteral("ActionVisAccoppia")), &QAction::trigger);
    TBXToolbarAg->setUpdatesEnabled(true);
  }
  if (!visible && VisAcc == 1 && !m_agButtons.isEmpty()) SelectAgenda(0);
}

// Makes agenda i of the current group the current one; i is relative to the group, not to listAg.
// A side-by-side view is built again as a single one, any other is moved on with Avanza.
void TQUOR_AGENDA::SelectAgenda(int i) {
  if (m_agButtons.isEmpty() || !DM1) return;
  // The enabled state of MenuAgenda doubles as the lock set by AbilitaAgenda. While it is off,
  // only the agenda already current may be selected again.
  if (!MenuAgenda->isEnabled() && i != DM1->indexCurAg) throw lm::Error(QStringLiteral("Agenda non abilitata"));
  if (i < 0 || i >= m_agButtons.size()) return;
  m_agButtons[i]->setChecked(true);
  DM1->indexCurAg = i;
  if (VistaCorrente && VistaCorrente->IsSideBySide()) {
    // VisAcc is cleared before the view is rebuilt, so the rebuild already runs with the paired
    // mode off. A negative TipoVis means no view type to go back to, and type 1 is used.
    VisAcc = 0;
    ImpostaVista(TipoVis < 0 ? 1 : TipoVis, true);
  } else if (VistaCorrente) {
    VistaCorrente->Avanza(100);
  }
  VisAcc = 0;
}

void TQUOR_AGENDA::ComboBoxGrChange(QObject* sender) {
  if (!DM1) return;
  // The sender is either the group combo, which gives its own index, or a menu action carrying the
  // group index in the "tag" property set by FillGruppi. It must not be null.
  DM1->indexCurGr = sender == TBXComboListGr ? TBXComboListGr->currentIndex() : sender->property("tag").toInt();
  // The agenda index is relative to the group, so the old one means nothing in the new group and
  // restarts from the first.
  DM1->indexCurAg = 0;
  CaricaAgendeGruppo(DM1->indexCurGr);
  if (VistaCorrente && VistaCorrente->IsSideBySide()) {
    // The side-by-side view is requested with type -1. The previous TipoVis is put back
    // afterwards, so that SelectAgenda can later return to the single view used before.
    const int keep = TipoVis;
    ImpostaVista(-1, true);
    TipoVis = keep;
    VisAcc = 1;
    if (m_accButton) m_accButton->setChecked(true);
  } else {
    // The view's columns follow the group: build it again.
    ImpostaVista(TipoVis < 0 ? 1 : TipoVis, true);
  }
}

// Fills the group selector: with isAgSql from the groups in the database, otherwise from
// listFileGr, whose lines are "label=database name". m_filling is raised throughout, marking the
// combo changes as made by code and not by the user.
void TQUOR_AGENDA::FillGruppi(QObject* sender) {
  if (!DM1) return;
  m_filling = true;
  MenuGruppo->clear();
  if (DM1->isAgSql) {
    TBXComboListGr->clear();
    for (int i = 0; i < DM1->listGr.size(); ++i) {
      QAction* a = MenuGruppo->addAction(DM1->listGr[i]);
      a->setProperty("tag", i);
      if (i < 9) a->setShortcut(QKeySequence(Qt::ALT | Qt::Key(Qt::Key_1 + i)));
      connect(a, &QAction::triggered, this, [this, a] { ComboBoxGrChange(a); });
      TBXComboListGr->addItem(DM1->listGr[i]);
    }
    TBXComboListGr->setCurrentIndex(DM1->indexCurGr);
    TBXComboListGr->setVisible(DM1->listGr.size() > 1);
    MenuGruppo->menuAction()->setVisible(DM1->listGr.size() > 1);
  } else {
    // A call without sender leaves the combo alone when the number of files is unchanged, which
    // keeps the current selection; refilling would send it back to the first entry.
    if (sender || TBXComboListGr->count() != DM1->listFileGr.size()) {
      TBXComboListGr->clear();
      for (const QString& l : DM1->listFileGr) TBXComboListGr->addItem(keyOf(l));
      TBXComboListGr->setCurrentIndex(0);
    }
    TBXComboListGr->setVisible(!DM1->listFileGr.isEmpty());
  }
  m_filling = false;
}

// Reacts to the group combo. With isAgSql it switches group inside the open database; otherwise
// each entry is a separate database file, which is opened.
void TQUOR_AGENDA::CambiaGruppo() {
  if (!DM1) return;
  if (DM1->isAgSql) {
    // The operator filter is dropped before ComboBoxGrChange rebuilds the view, so the new group
    // does not start filtered by an operator of the old one.
    DM1->indexCurOp = 0;
    DM1->indexCurGr = TBXComboListGr->currentIndex();
    ComboBoxGrChange(TBXComboListGr);
    // Must follow the change of group, because the operators offered can depend on indexCurGr.
    FillOperatori();
    m_filling = true;
    TBXOp->setCurrentIndex(0);
    m_filling = false;
  } else {
    const int i = TBXComboListGr->currentIndex();
    if (i >= 0 && i < DM1->listFileGr.size()) ApriFileAgenda(valueOf(DM1->listFileGr[i]), false);
  }
}

// Opens the file of entry i and then aligns the combo under m_filling, so that this change can be
// told from a choice by the user. An index outside listFileGr is ignored.
void TQUOR_AGENDA::ApriGruppoFile(int i) {
  if (!DM1 || i < 0 || i >= DM1->listFileGr.size()) return;
  ApriFileAgenda(valueOf(DM1->listFileGr[i]), false);
  m_filling = true;
  TBXComboListGr->setCurrentIndex(i);
  m_filling = false;
}

void TQUOR_AGENDA::FillOperatori() {
  if (!DM1) return;
  m_filling = true;
  TBXOp->clear();
  // The blank first entry stands for no operator, matching indexCurOp = 0; real operators count
  // from 1.
  TBXOp->addItem(QString());
  const auto descr = [](const QString& l) {
    // "01=Studio" is shown as "01 Studio", and a code without description as the code alone. The
    // code stays in front because CambiaOperatore reads it back from the text.
    return valueOf(l).isEmpty() ? keyOf(l) : keyOf(l) + QLatin1Char(' ') + valueOf(l);
  };
  if (!DM1->isAgSql || DM1->MostraOpAll) {
    for (const QString& l : DM1->listOp) TBXOp->addItem(descr(l));
  } else {
    // Only the operators assigned to the agendas of the current group are listed, found with the
    // same running offset as in CaricaAgendeGruppo. Combo positions therefore no longer match
    // those in listOp.
    int g = 0;
    for (int i = 0; i < DM1->indexCurGr && i < DM1->listNumAg.size(); ++i) g += DM1->listNumAg[i].toInt();
    const int k = DM1->listNumAg.value(DM1->indexCurGr).toInt();
    for (int a = g; a < g + k && a < int(DM1->listAg.size()); ++a) {
      DM1->dxOrari.setRecNo(a + 1);
      const QString op = DM1->dxOrari.fieldByName(QStringLiteral("Op")).asString().trimmed();
      if (op.isEmpty()) continue;
      QString text = op;
      for (const QString& l : DM1->listOp)
        if (keyOf(l) == op) text = descr(l);
      TBXOp->addItem(text);
    }
  }
  m_filling = false;
}

// Applies the chosen operator and returns to the row that was current. Nothing happens while the
// view is in edit.
void TQUOR_AGENDA::CambiaOperatore() {
  if (!VistaCorrente || VistaCorrente->IsEdit || !DM1) return;
  const int rec = VistaCorrente->kbmMemTable1.recNo();
  if (DM1->isAgSql) {
    const QString t = TBXOp->currentText();
    DM1->indexCurOp = 0;
    if (!t.isEmpty())
      for (int i = 0; i < DM1->listOp.size(); ++i)
        if (keyOf(DM1->listOp[i]) == t.left(2)) {
          DM1->indexCurOp = i + 1;
          break;
        }
  } else {
    // Here the combo holds the whole of listOp after the blank entry, so its index is already the
    // value needed; -1, no selection, becomes 0.
    DM1->indexCurOp = std::max(0, TBXOp->currentIndex());
  }
  VistaCorrente->Avanza(100);
  // recNo counts from 1 and FocusRow from 0; a recNo of 0 or less means there is no row to go back
  // to.
  if (rec > 0) VistaCorrente->FocusRow(rec - 1);
}

void TQUOR_AGENDA::VisibilitaCBAttivita() {
  if (!DM1) return;
  m_filling = true;
  TBXAttivita->clear();
  // Entry 0 of listAtt is not offered, so the selector is shown only when at least one more entry
  // exists.
  const bool visible = DM1->AttVisible && DM1->listAtt.size() > 1;
  if (visible) {
    // The blank entry takes the place of entry 0, which keeps each combo index equal to the index
    // in listAtt.
    TBXAttivita->addItem(QString());
    for (int i = 1; i < DM1->listAtt.size(); ++i) {
      QString text = keyOf(DM1->listAtt[i]);
      // listAttOP ties an activity index to an operator code. With "2=01" and the operator
      // "01=Studio", activity 2 gets " (01 Studio)" after its name.
      for (const QString& l : DM1->listAttOP)
        if (keyOf(l).toInt() == i) {
          QString op = valueOf(l);
          for (const QString& o : DM1->listOp)
            if (keyOf(o) == op && !valueOf(o).isEmpty()) op += QLatin1Char(' ') + valueOf(o);
          text += QStringLiteral(" (") + op + QLatin1Char(')');
        }
      TBXAttivita->addItem(AgColourIcon(valueOf(DM1->listAtt[i]).trimmed().toInt()), text);
    }
  }
  TBXAttivita->setVisible(visible);
  TBXAttColor->setVisible(visible);
  m_filling = false;
}

// Locks the window on the agenda with the given name, or unlocks it and selects the first agenda
// when the name is empty. The name is stored only at the end, so a call that failed is carried out
// again the next time.
void TQUOR_AGENDA::AbilitaAgenda(const QString& name) {
  if (VistaCorrente && fNomeAgVis == name) return;
  TBXToolbarAg->setUpdatesEnabled(false);
  try {
    if (!name.isEmpty()) {
      int found = -1;
      for (int i = 0; i < m_agButtons.size(); ++i) {
        m_agButtons[i]->setEnabled(false);
        if (m_agButtons[i]->text() == name) found = i;
      }
      if (m_accButton) m_accButton->setEnabled(false);
      if (found >= 0) {
        // The lock is lifted for this one call, since SelectAgenda would otherwise refuse to move
        // to a different agenda.
        MenuAgenda->setEnabled(true);
        SelectAgenda(found);
        MenuAgenda->setEnabled(false);
      } else {
        MenuAgenda->setEnabled(false);
      }
    } else {
      for (QAction* b : m_agButtons) b->setEnabled(true);
      if (m_accButton) m_accButton->setEnabled(true);
      MenuAgenda->setEnabled(true);
      SelectAgenda(0);
    }
  } catch (...) {
    TBXToolbarAg->setUpdatesEnabled(true);
    throw;
  }
  TBXToolbarAg->setUpdatesEnabled(true);
  fNomeAgVis = name;
}

// ---------------------------------------------------------------- agenda files

bool TQUOR_AGENDA::VerificaFileAgenda(const QString& dbName, const QString& user, const QString& pwd) {
  // The check runs on a connection of its own, leaving the databases held by DM1 untouched. It
  // returns false, after a warning, when the file contains an ANAGRAFICA table; a failed
  // connection raises instead of returning.
  db::Database test;
  test.setDatabaseName(dbName);
  test.setParams({QStringLiteral("user_name=") + user, QStringLiteral("password=") + pwd});
  test.setSqlDialect(3);
  test.open();  // a failed connection raises its database error
  db::Transaction tr(&test);
  tr.start();
  db::Query q(&test, &tr);
  // RDB$RELATION_FIELDS has a row for each column of a table, hence the DISTINCT; system flag 0
  // restricts the search to user tables.
  q.setSQL(QStringLiteral("SELECT DISTINCT RDB$RELATION_NAME FROM RDB$RELATION_FIELDS WHERE RDB$SYSTEM_FLAG=0 and "
                          "RDB$RELATION_NAME = 'ANAGRAFICA'"));
  q.execute();
  const bool patient = q.next();
  q.close();
  tr.commit();
  test.close();
  if (patient) {
    ui::warning(QStringLiteral("il file non è un file agenda"));
    return false;
  }
  return true;
}

// Replaces the open agendas with the named database, using the credentials in the ini file or the
// defaults. clearGroups also empties listFileGr; CambiaGruppo and ApriGruppoFile pass false
// because they pick their entry from that list.
void TQUOR_AGENDA::ApriFileAgenda(const QString& name, bool clearGroups) {
  if (name.isEmpty() || !DM1) return;
  const QString user = DM1->iniF ? DM1->iniF->ReadString(kAg, QStringLiteral("user_name"), QStringLiteral("SYSDBA"))
                                 : QStringLiteral("SYSDBA");
  const QString pwd = DM1->iniF ? secrets::ReadIni(*DM1->iniF, kAg, QStringLiteral("password"),
                                                        QString::fromLatin1(kDefaultDbPassword))
                                : QString::fromLatin1(kDefaultDbPassword);
  const QString role = DM1->iniF ? DM1->iniF->ReadString(kAg, QStringLiteral("role")) : QString();
  const QString vista = DM1->iniF ? DM1->iniF->ReadString(kAg, QStringLiteral("vista")) : QString();
  QString host, protocol, file;
  DecomposeDatabaseName(name, host, protocol, file);
  const int prot = protocol == QLatin1String("NamedPipe") ? 1 : protocol == QLatin1String("SPX") ? 2 : 0;
  // The agendas open now stay as they are when the chosen file cannot be reached.
  if (!VerificaFileAgenda(name, user, pwd)) return;
  if (!DM1->listDB.empty() && DM1->listDB.front()->connected()) {
    // Pending work is committed while the connection still has its old parameters.
    if (DM1->listTR.front()->inTransaction()) DM1->listTR.front()->commit();
  }
  DM1->SetParamDatabase(prot, false, false, file, host, user, pwd, role, vista);
  if (clearGroups) DM1->listFileGr.clear();
  DM1->SetImpostazioni(clearGroups);
  // The view goes only after the new settings are in place, and the pointer is null before
  // ShowFirst runs, so nothing there can reach the old view.
  if (VistaCorrente) delete VistaCorrente.data();
  VistaCorrente = nullptr;
  ShowFirst(nullptr);
}

// Lets the user choose a database in the dialog. With add it joins the ones already open;
// otherwise it takes their place, following the same order of steps as ApriFileAgenda.
void TQUOR_AGENDA::ApriFile(bool add) {
  if (!DM1) return;
  TOpenDatabaseDlg dlg(this);
  if (add) dlg.setWindowTitle(Action(QStringLiteral("ActionAddDatabase"))->text());
  dlg.CheckBoxLogin->setText(QStringLiteral("Memorizza le impostazioni utente nel registry locale"));
  dlg.LabelRole->setVisible(false);
  dlg.EditRole->setVisible(false);
  if (DM1->iniF) {
    dlg.EditUt->setText(DM1->iniF->ReadString(kAg, QStringLiteral("user"), QStringLiteral("SYSDBA")));
    dlg.EditPwd->setText(secrets::ReadIni(*DM1->iniF, kAg, QStringLiteral("pwd"), QString::fromLatin1(kDefaultDbPassword)));
  }
  if (dlg.exec() != QDialog::Accepted || dlg.EditFile->text().isEmpty()) return;
  const int prot = std::max(0, dlg.ProtocolIndex());
  // The host counts only with the first radio choice; with the other the name is built with an
  // empty host.
  const QString host = dlg.RadioIndex() == 0 ? dlg.EditHost->text() : QString();
  const QString name = BuildDatabaseName(host, dlg.EditFile->text(), prot);
  // The dialog may have left its test connection open; it is closed before the file is opened
  // again for the check.
  if (dlg.IBDatabaseTest && dlg.IBDatabaseTest->connected()) dlg.IBDatabaseTest->close();
  if (!VerificaFileAgenda(name, dlg.EditUt->text(), dlg.EditPwd->text())) return;
  const QString vista = DM1->iniF ? DM1->iniF->ReadString(kAg, QStringLiteral("vista")) : QString();
  if (!add) {
    if (!DM1->listDB.empty() && DM1->listTR.front()->inTransaction()) DM1->listTR.front()->commit();
    DM1->SetParamDatabase(prot, false, false, dlg.EditFile->text(), host, dlg.EditUt->text(), dlg.EditPwd->text(),
                          dlg.EditRole->text(), vista);
    DM1->listFileGr.clear();
    DM1->SetImpostazioni(true);
    if (VistaCorrente) delete VistaCorrente.data();
    VistaCorrente = nullptr;
    ShowFirst(this);
  } else {
    DM1->SetParamDatabase(prot, false, false, dlg.EditFile->text(), host, dlg.EditUt->text(), dlg.EditPwd->text(),
                          dlg.EditRole->text(), vista);
    // AggiungiDatabase comes after SetParamDatabase, which supplies the parameters of the new
    // database. The buttons, the view and the selection are then rebuilt in that order, since
    // SelectAgenda needs the buttons to exist.
    DM1->AggiungiDatabase();
    CaricaAgendeGruppo(0);
    ImpostaVista(TipoVis < 0 ? 1 : TipoVis, true);
    SelectAgenda(0);
  }
}

// Reads the short commands from an FTP location or a file, and returns true only if they were
// loaded. Only a host mismatch is explained to the user here. DM1 must exist for the FTP case.
bool TQUOR_AGENDA::LeggiComandiBrevi(QStringList& list, const QString& location) {
  if (IsFtpShortCommandName(location)) {
    net::FtpClient ftp;
    DM1->ImpostaServerFtp(ftp);
    QString mismatch;
    const TShortCommandLoad r = LoadShortCommands(location, &ftp, list, &mismatch);
    if (r == TShortCommandLoad::HostMismatch) {
      ui::warning(mismatch);
      return false;
    }
    return r == TShortCommandLoad::Loaded;
  }
  return LoadShortCommands(location, nullptr, list) == TShortCommandLoad::Loaded;
}

void TQUOR_AGENDA::ApriFileBreve(bool add) {
  if (!DM1) return;
  DM1->ConnettiDBConfig();
  // Closed and reopened so that ALIASP is read afresh and not from an earlier result.
  DM1->IBImpClin.close();
  DM1->IBImpClin.open();
  const QString alias =
      DM1->IBImpClin.isEmpty() ? QString() : DM1->IBImpClin.fieldByName(QStringLiteral("ALIASP")).asString().trimmed();
  // An FTP name cannot be looked up on disk, so only a local path is tested for existence; a path
  // that does not exist ends the command without a message.
  if (!IsFtpShortCommandName(alias)) {
    if (alias.isEmpty()) {
      ui::warning(QStringLiteral("Comandi brevi non impostati"));
      return;
    }
    if (!QFile::exists(alias)) return;
  }
  QString command;
  if (!ui::inputQuery(QStringLiteral("Comando breve per apertura file"), QStringLiteral("Comando"), command)) return;
  QStringList list;
  if (!LeggiComandiBrevi(list, alias)) return;
  // The command typed by the user is turned into a database name through the loaded list; an empty
  // result ends the operation with nothing changed.
  const QString value = ShortCommandValue(list, command);
  if (value.isEmpty()) return;
  if (!add) {
    ApriFileAgenda(value, true);
    return;
  }
  const QString user = DM1->iniF->ReadString(kAg, QStringLiteral("user_name"), QStringLiteral("SYSDBA"));
  const QString pwd =
      secrets::ReadIni(*DM1->iniF, kAg, QStringLiteral("password"), QString::fromLatin1(kDefaultDbPassword));
  // Checked before the parameters are touched, so a refused file leaves the open agendas as they
  // were.
  if (!VerificaFileAgenda(value, user, pwd)) return;
  QString host, protocol, file;
  DecomposeDatabaseName(value, host, protocol, file);
  const int prot = protocol == QLatin1String("NamedPipe") ? 1 : protocol == QLatin1String("SPX") ? 2 : 0;
  DM1->SetParamDatabase(prot, false, false, file, host, user, pwd, DM1->iniF->ReadString(kAg, QStringLiteral("role")),
                        DM1->iniF->ReadString(kAg, QStringLiteral("vista")));
  DM1->AggiungiDatabase();
  CaricaAgendeGruppo(0);
  ImpostaVista(TipoVis < 0 ? 1 : TipoVis, true);
  SelectAgenda(0);
}

// Opens the database named by "host" and "File" in the ini file, always with protocol 0, and
// empties the list of file groups.
void TQUOR_AGENDA::ApriFileDefault() {
  if (!DM1 || !DM1->iniF) return;
  const QString name = BuildDatabaseName(DM1->iniF->ReadString(kAg, QStringLiteral("host")),
                                         DM1->iniF->ReadString(kAg, QStringLiteral("File")), 0);
  ApriFileAgenda(name, true);
}
