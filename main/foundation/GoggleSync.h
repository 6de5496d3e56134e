#pragma once
// Settings of the calendar synchronisation: an XML document (root "Sincro", one child
// element per setting) kept enciphered in "GoggleSync.cpd" beside the program, a lock
// file ".\GoggleSync.pid" in the current folder while a synchronisation runs, and the
// account for which this computer asked authorisation.
#include <QDomDocument>
#include <QString>

class TGoggleSync {
public:
  // The file beside the running program.
  TGoggleSync();
  // Another file (tools and tests).
  explicit TGoggleSync(const QString& fileName);

  QString fileName() const { return m_fileName; }
  // The file exists but does not decipher: the settings start from their defaults and the
  // next ScriviFile replaces it.
  bool Damaged() const { return m_damaged; }

  QString FileList() const;
  void SetFileList(const QString& v);
  int MetodoSync() const;   // 0 "Copia in remoto", 1 "Sincronizza"
  void SetMetodoSync(int v);
  int TimerSync() const;    // minutes, default 15
  void SetTimerSync(int v);
  QString User() const;
  void SetUser(const QString& v);
  QString Password() const;
  void SetPassword(const QString& v);
  int Tempo() const;
  void SetTempo(int v);
  int ModCanc() const;      // default 1
  void SetModCanc(int v);
  bool OPWhere() const;
  void SetOPWhere(bool v);

  // A lock file dated before today is stale: it is removed and the answer is false.
  bool Lock() const;
  void SetLock(bool on);

  // "Autorizzazione richiesta per <Utente>" from SyncGoogle.ini beside the program (the
  // calendar engine writes it there), section named after this computer; empty when there is none.
  QString FOAth() const;
  // The section of this computer in SyncGoogle.ini: its name, at most 31 characters.
  static QString ComputerSection();

  // Writes the whole document; throws EFileCryptError.
  void ScriviFile();

  // The element text; an integer that is not a number reads as its default.
  QString readText(const QString& name, const QString& def) const;
  int readInt(const QString& name, int def) const;
  bool readBool(const QString& name, bool def) const;
  void writeText(const QString& name, const QString& value);

  static const QString LockFileName;   // "GoggleSync.pid"
  static const QString TokenFileName;  // "SyncGoogle.ini"

private:
  void load();
  QString m_fileName;
  QDomDocument m_doc;
  bool m_damaged = false;
};
