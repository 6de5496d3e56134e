/*
 * Keeps the connection to the configuration database with its four datasets, and decides whether a
 * password-protected section may be opened. The constructor only wires the objects together;
 * ApriConfig then connects, loads the settings and ends with the check of section 13. The
 * short-command methods need ApriConfig first, as they read a dataset it leaves open. The current
 * operator and destination are shared across the process through references to static strings.
 */
#include "DMClt.h"

#include "Prompter.h"
#include "ShortCommands.h"

#include <QApplication>
#include <QLabel>
#include <QLineEdit>

#include "SmallDialogs.h"
#include "StockPasswords.h"
#include "dbNameUtils.h"

namespace stock {

QString& CurrentOperator() {
  static QString op;
  return op;
}

QString& CurrentDestination() {
  static QString des;
  return des;
}

TDMClt::TDMClt(QObject* parent) : QObject(parent) {
  setObjectName(QStringLiteral("DMClt"));
  IBDatabaseConfig.setSqlDialect(1);
  IBDatabaseConfig.setLoginPrompt(false);
  IBTransactionConfig.setDatabase(&IBDatabaseConfig);
  IBDatabaseConfig.setDefaultTransaction(&IBTransactionConfig);
  const struct {
    ds::SqlDataSet* ds;
    const char* name;
    const char* sql;
  } sets[] = {{&IBDSOperatori, "IBDSOperatori", "select * from OPERATORI"},
              {&IBIntestazioni, "IBIntestazioni", "select * from INTESTAZIONI"},
              {&IBPwd, "IBPwd", "select * from PWD"},
              {&IBImpClin, "IBImpClin", "select ALIASP,NO_STAMPEFR4 from IMP_CLINICA"}};
  for (const auto& s : sets) {
    s.ds->setParent(this);
    s.ds->setName(QString::fromLatin1(s.name));
    s.ds->setDatabase(&IBDatabaseConfig);
    s.ds->setTransaction(&IBTransactionConfig);
    s.ds->setSelectSQL(QString::fromLatin1(s.sql));
  }
}

TDMClt::~TDMClt() {
  for (ds::SqlDataSet* d : {&IBDSOperatori, &IBIntestazioni, &IBPwd, &IBImpClin}) {
    d->close();
    d->setParent(nullptr);
  }
  if (IBDatabaseConfig.connected()) IBDatabaseConfig.close();
}

// May be called again: the datasets are closed first, so reopening reads current rows. False means
// section 13 was refused; the connection and the loaded settings stay in place even then.
bool TDMClt::ApriConfig() {
  for (ds::SqlDataSet* d : {&IBDSOperatori, &IBIntestazioni, &IBPwd, &IBImpClin}) d->close();
  SetupConfigDatabase(IBDatabaseConfig);
  IBDatabaseConfig.open();
  IBDSOperatori.open();
  IBIntestazioni.open();
  IBImpClin.open();
  IBDSOperatori.first();
  // The select has no order, so the operator is whichever row the server returns first.
  CurrentOperator() = IBDSOperatori.isEmpty() ? QString() : IBDSOperatori.fieldByName(QStringLiteral("SIGLA")).asString();
  no_stampefr4 = !IBImpClin.isEmpty() && IBImpClin.fieldByName(QStringLiteral("NO_STAMPEFR4")).asInteger() == 1;
  return CanOpenSection(13);
}

// A section without a row is refused, ATTIVA "0" admits without asking, and other values ask for
// the password until it matches or the dialog is cancelled.
bool TDMClt::CanOpenSection(int section) {
  IBPwd.open();
  // Closes IBPwd on every way out, exceptions included, so the next check reads the table again.
  struct Closer {
    ds::DataSet& d;
    ~Closer() { d.close(); }
  } closer{IBPwd};
  if (!IBPwd.locate(QStringLiteral("SEZIONE"), section)) return false;
  if (IBPwd.fieldByName(QStringLiteral("ATTIVA")).asString() == QLatin1String("0")) return true;
  const QString stored = IBPwd.fieldByName(QStringLiteral("PWD")).asString();
  const QString label = QStringLiteral("Password ") + IBPwd.fieldByName(QStringLiteral("DESCRIZIONE")).asString();
  // The stored form decides the comparison (a hash keeps letter case), so the
  // dialog is given no expected text: a wrong password asks again, as the
  // dialog itself would by staying open.
  for (;;) {
    TPasswordDlg dlg;
    dlg.Prompt->setText(label);
    dlg.ShowConfirm(false);
    if (dlg.Execute() != QDialog::Accepted) return false;
    if (SectionPasswordMatches(dlg.Password->text(), stored)) return true;
    QApplication::beep();
  }
}

QString TDMClt::ShortCommandFile() {
  if (!IBImpClin.active() || IBImpClin.isEmpty()) return QString();
  IBImpClin.first();
  return IBImpClin.fieldByName(QStringLiteral("ALIASP")).asString().trimmed();
}

// The file is loaded before the prompt, so a command is asked for only when it can be looked up. A
// missing path, a failed load and a cancelled prompt all give an empty string.
QString TDMClt::ChiediFileBreve() {
  const QString path = ShortCommandFile();
  if (path.isEmpty()) {
    ui::showMessage(QStringLiteral("Comandi brevi non impostati"));
    return QString();
  }
  QStringList lines;
  try {
    if (LoadShortCommands(path, nullptr, lines) != TShortCommandLoad::Loaded) return QString();
  } catch (const std::exception& e) {
    ui::error(QString::fromUtf8(e.what()));
    return QString();
  }
  QString command;
  if (!ui::inputQuery(QStringLiteral("Comando breve per apertura file"), QStringLiteral("Comando"), command)) return QString();
  return ShortCommandValue(lines, command.trimmed());
}

}  // namespace stock
