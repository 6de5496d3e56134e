#pragma once
// The stock program's small configuration data module (not the main program's
// TDMClt): the configuration database shared with the main program, read for
// operators, fiscal headings, two clinic settings and the section password.
#include <QObject>
#include <QString>

#include "FbDatabase.h"
#include "SqlDataSet.h"

namespace stock {

// The operator code written into new stock movements (at most 2 characters).
QString& CurrentOperator();
// The destination of new unloads (DESTINATARI tipo 0).
QString& CurrentDestination();

class TDMClt : public QObject {
  Q_OBJECT
public:
  explicit TDMClt(QObject* parent = nullptr);
  ~TDMClt() override;

  db::Database IBDatabaseConfig;
  db::Transaction IBTransactionConfig;
  ds::SqlDataSet IBDSOperatori;   // "select * from OPERATORI"
  ds::SqlDataSet IBIntestazioni;  // "select * from INTESTAZIONI"
  ds::SqlDataSet IBPwd;           // "select * from PWD", open only while asked
  ds::SqlDataSet IBImpClin;       // "select ALIASP,NO_STAMPEFR4 from IMP_CLINICA"
  bool no_stampefr4 = false;

  // Connects the configuration database ([Database] of config.ini), opens the
  // operators, headings and clinic settings, takes the first operator as the
  // current one and asks the section password of the stock program (13).
  // False when the section was refused; a connection failure throws.
  bool ApriConfig();
  // No row: false; ATTIVA "0": true; otherwise the password dialog until the
  // right password or Cancel.
  bool CanOpenSection(int section);
  // IMP_CLINICA.ALIASP: the short-command file; empty when not set.
  QString ShortCommandFile();
  // "Apri File breve": the file of a short command the user types, read from the
  // short-command file; empty when none is set ("Comandi brevi non impostati"), the
  // file cannot be read (told), the user cancels or the command is not listed.
  QString ChiediFileBreve();
};

}  // namespace stock
