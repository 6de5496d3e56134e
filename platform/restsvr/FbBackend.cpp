/*
 * Keeps the server's offers, answers and image lookups in Firebird databases and passes requests
 * to the main window. The configuration, patient and image connections are opened on first use
 * with the same login parameters and then reused, and the SQL runs inside inTransaction. An offer
 * is written to WEBLOG first, and the stamp returned there is the key by which a memo later finds
 * its row. Image calls go through forImages, which works out the store's settings, picks the
 * database and hands each row to a callback. Request and the window handler share the answer list
 * under a mutex.
 */
#include "FbBackend.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QTemporaryDir>

#include "FbDatabase.h"
#include "Folders.h"
#include "Ftp.h"
#include "IniFile.h"
#include "Ipc.h"
#include "SecretStore.h"

namespace restsvr {

namespace {

const QString kMessage = QStringLiteral("MSGHttpLocaleServizi");

// One transaction per piece of work: committed, or rolled back when it throws.
template <typename F>
void inTransaction(db::Database& d, F&& work) {
  db::Transaction tr(&d);
  tr.setDefaultAction(db::TxAction::Rollback);
  tr.start();
  // A return inside the work leaves just the callable, so the commit below still runs; an
  // exception is what skips it.
  work(tr);
  tr.commit();
}

}  // namespace

// Builds the connection path and parameters from config.ini. With the program in /opt/lm and no
// host, "STUDIO.GDB" becomes /opt/lm/database/STUDIO.GDB; with host "srv" the same path gets
// "srv:" in front. A File entry with a slash or backslash is taken as written. The port is stored
// just when the caller passes a pointer.
Login LoginFromConfigIni(const QString& folder, int* port) {
  settings::IniFile ini(folder + QStringLiteral("/config.ini"));
  const QString section = QStringLiteral("Database");
  const QString host = ini.ReadString(section, QStringLiteral("host"));
  QString file = ini.ReadString(section, QStringLiteral("File"), QStringLiteral("CONFIG.GDB"));
  // a bare name lies in the "database" folder beside the program
  if (!file.contains('/') && !file.contains('\\')) file = folder + QStringLiteral("/database/") + file;
  Login l;
  l.configDatabase = host.isEmpty() ? file : host + ':' + file;
  l.params << QStringLiteral("user_name=") + ini.ReadString(section, QStringLiteral("User"), QStringLiteral("SYSDBA"))
           << QStringLiteral("password=") + secrets::ReadIni(ini, section, QStringLiteral("pwd"), QStringLiteral("tulipgate"))
           << QStringLiteral("lc_ctype=UTF8");
  const QString role = ini.ReadString(section, QStringLiteral("ruolo"));
  // Without a role the parameter is left out rather than sent empty.
  if (!role.isEmpty()) l.params << QStringLiteral("sql_role_name=") + role;
  if (port) *port = ini.ReadInteger(QStringLiteral("HttpLocale"), QStringLiteral("Porta"), 9000);
  return l;
}

// The window exists to receive answers. The handler captures this, so the window must not outlive
// the object.
FbBackend::FbBackend(Login login, QString mainWindowClass) : m_login(std::move(login)), m_mainClass(std::move(mainWindowClass)) {
  const ipc::UINT msg = ipc::RegisterWindowMessage(kMessage);
  m_window = new ipc::Window(QStringLiteral("TLmRestSvrWnd"),
                             [this, msg](ipc::HWND h, ipc::UINT m, ipc::WPARAM w, ipc::LPARAM l) -> ipc::LRESULT {
                               // An answer is our registered message with a wParam of 0; anything
                               // else gets the default handling. The return of 1 below tells the
                               // sender that it was taken.
                               if (m != msg || w != 0) return ipc::DefWindowProc(h, m, w, l);
                               std::lock_guard<std::mutex> lock(m_answerMutex);
                               m_answers << ipc::TextOf(l);
                               return 1;
                             });
}

FbBackend::~FbBackend() {
  // Goes first, so that no answer can reach the handler while the members it uses are being
  // destroyed.
  delete m_window;
  if (m_images && m_images->connected()) m_images->close();
  if (m_patient && m_patient->connected()) m_patient->close();
  if (m_config && m_config->connected()) m_config->close();
}

// Opens the configuration database when needed. A connection found closed is opened again on the
// same object, so callers may ask for it each time.
db::Database& FbBackend::config() {
  if (!m_config) {
    m_config = std::make_unique<db::Database>();
    m_config->setDatabaseName(m_login.configDatabase);
    m_config->setParams(m_login.params);
  }
  if (!m_config->connected()) m_config->open();
  return *m_config;
}

// One patient file is kept at a time. Asking for another name closes and destroys the previous
// object, so a reference obtained earlier must not be used after a call with a different name.
db::Database& FbBackend::patientFile(const QString& name) {
  if (m_patient && m_patient->databaseName() != name) {
    if (m_patient->connected()) m_patient->close();
    m_patient.reset();
  }
  if (!m_patient) {
    m_patient = std::make_unique<db::Database>();
    m_patient->setDatabaseName(name);
    m_patient->setParams(m_login.params);
    m_patient->setSqlDialect(1);
  }
  if (!m_patient->connected()) m_patient->open();
  return *m_patient;
}

QDateTime FbBackend::WriteOffer(const Offer& offer) {
  // ID_WEBLOG is the key: two offers in one millisecond get distinct stamps.
  QDateTime id = QDateTime::currentDateTime();
  id.setTime(QTime(id.time().hour(), id.time().minute(), id.time().second(), id.time().msec()));
  // Covers a clock that was set back as well as equal stamps. With a last stamp of 10:00:00.500, a
  // new offer in the same millisecond gets .501 and a third gets .502.
  if (m_lastId.isValid() && id <= m_lastId) id = m_lastId.addMSecs(1);
  m_lastId = id;
  inTransaction(config(), [&](db::Transaction& tr) {
    // A new offer replaces the earlier one of the same badge, PC and kind; offers of another kind
    // for that badge stay.
    db::Query del(&config(), &tr);
    del.setSQL(QStringLiteral("delete from WEBLOG where TIPO_LOG = -1 and BADGE = :BADGE and PC = :PC and ACTION_LOG = :A"));
    del.bind(QStringLiteral("BADGE"), offer.badge);
    // Cut to 25 characters as in the insert below and in SaveMemo. If the lengths differed, a
    // longer host name would no longer match its own row.
    del.bind(QStringLiteral("PC"), offer.host.left(25));
    del.bind(QStringLiteral("A"), int(offer.kind));
    del.execute();
    db::Query ins(&config(), &tr);
    ins.setSQL(QStringLiteral("insert into WEBLOG (ID_WEBLOG, PC, TIPO_LOG, ACTION_LOG, NICKNAME, BADGE, CODICE_CLIENTE, "
                              "DB_PATH, NOME, NUMERO_CARTELLA, DATA) values (:ID, :PC, -1, :A, :NICK, :BADGE, :COD, :DB, "
                              ":NOME, :CART, :DATA)"));
    ins.bind(QStringLiteral("ID"), id);
    ins.bind(QStringLiteral("PC"), offer.host.left(25));
    ins.bind(QStringLiteral("A"), int(offer.kind));
    ins.bind(QStringLiteral("NICK"), offer.fullName.left(100));
    ins.bind(QStringLiteral("BADGE"), offer.badge.left(100));
    ins.bind(QStringLiteral("COD"), offer.patient);
    ins.bind(QStringLiteral("DB"), offer.database.left(255));
    ins.bind(QStringLiteral("NOME"), offer.firstName.left(25));
    ins.bind(QStringLiteral("CART"), offer.folder);
    ins.bind(QStringLiteral("DATA"), QDate::currentDate());
    ins.execute();
  });
  return id;
}

// Removes the badge's offers of every kind and from every PC, unlike the narrower delete in
// WriteOffer.
void FbBackend::DropOffers(const QString& badge) {
  inTransaction(config(), [&](db::Transaction& tr) {
    db::Query del(&config(), &tr);
    del.setSQL(QStringLiteral("delete from WEBLOG where TIPO_LOG = -1 and BADGE = :BADGE"));
    del.bind(QStringLiteral("BADGE"), badge);
    del.execute();
  });
}

// The welcome text is set just when the row exists; otherwise the caller's value stays.
QString FbBackend::QuestionList(QString& welcome) {
  QString list;
  inTransaction(config(), [&](db::Transaction& tr) {
    db::Query q(&config(), &tr);
    q.setSQL(QStringLiteral("select STRUCT_1, STRUCT_2 from IMP_MODULE where ID = 26"));
    q.execute();
    if (q.next()) {
      list = QString::fromUtf8(q.value(0).asBytes());
      welcome = QString::fromUtf8(q.value(1).asBytes());
    }
  });
  // A blank list in the database falls back to anamnesi.json beside the program. If that file
  // cannot be opened, the blank list is returned.
  if (list.trimmed().isEmpty()) {
    QFile f(settings::programFolder() + QStringLiteral("/anamnesi.json"));
    if (f.open(QIODevice::ReadOnly)) list = QString::fromUtf8(f.readAll());
  }
  return list;
}

// Writes the answers as columns of the patient's ANAMNESI row: update first, insert if no row was
// there. The column list comes from the JSON keys, so {"FUMO":true} gives "FUMO = :FUMO" for the
// update and "FUMO" with ":FUMO" for the insert. Keys go into the SQL as text and must have been
// checked before this call.
void FbBackend::SaveAnswers(const Offer& offer, const QJsonObject& answers) {
  if (answers.isEmpty()) return;
  db::Database& d = patientFile(offer.database);
  QStringList sets, cols, vals;
  for (auto it = answers.begin(); it != answers.end(); ++it) {
    // the keys were checked against the question list: plain column names
    sets << it.key() + QStringLiteral(" = :") + it.key();
    cols << it.key();
    vals << ':' + it.key();
  }
  auto bindAll = [&](db::Query& q) {
    for (auto it = answers.begin(); it != answers.end(); ++it) {
      // Values are bound as text: a JSON true becomes "true", a number its digits. A string of
      // blanks is trimmed to nothing and stored as null, which also clears an earlier answer.
      const QString v = it.value().isString() ? it.value().toString().trimmed() : it.value().toVariant().toString();
      if (v.isEmpty())
        q.bindNull(it.key());
      else
        q.bind(it.key(), v);
    }
    q.bind(QStringLiteral("CODICE_CLIENTE"), offer.patient);
  };
  inTransaction(d, [&](db::Transaction& tr) {
    db::Query up(&d, &tr);
    up.setSQL(QStringLiteral("update ANAMNESI set %1 where CODICE_CLIENTE = :CODICE_CLIENTE").arg(sets.join(QStringLiteral(", "))));
    bindAll(up);
    up.execute();
    // Leaves just the lambda; the update is still committed by inTransaction.
    if (up.rowsAffected() > 0) return;
    db::Query ins(&d, &tr);
    ins.setSQL(QStringLiteral("insert into ANAMNESI (CODICE_CLIENTE, DATA, %1) values (:CODICE_CLIENTE, :DATA_OGGI, %2)")
                   .arg(cols.join(QStringLiteral(", ")), vals.join(QStringLiteral(", "))));
    bindAll(ins);
    // Bound apart from bindAll because the update has no such parameter: the date is set when the
    // row is created and is not changed by later answers.
    ins.bind(QStringLiteral("DATA_OGGI"), QDate::currentDate());
    ins.execute();
  });
}

// Finds the row by the stamp WriteOffer returned together with the PC, so offer.rowId must hold
// that value. An empty memo clears the field.
void FbBackend::SaveMemo(const Offer& offer, const QString& memo) {
  inTransaction(config(), [&](db::Transaction& tr) {
    db::Query q(&config(), &tr);
    q.setSQL(QStringLiteral("update WEBLOG set CAMPO_MEMO = :M where ID_WEBLOG = :ID and PC = :PC"));
    if (memo.isEmpty())
      q.bindNull(QStringLiteral("M"));
    else
      q.bind(QStringLiteral("M"), memo);
    q.bind(QStringLiteral("ID"), offer.rowId);
    q.bind(QStringLiteral("PC"), offer.host.left(25));
    q.execute();
  });
}

FbBackend::ImageStore FbBackend::Store(const QString& database) {
  ImageStore s;
  const int colon = database.indexOf(':');
  // Finds the folder of the data file without its host. "srv:/dati/a.gdb" has its colon at 3 and
  // gives /dati; in "C:/dati/a.gdb" the colon at 1 is a drive letter, so the path is kept whole.
  s.folder = QFileInfo(database.mid(colon > 1 ? colon + 1 : 0)).absolutePath();
  QVariantMap own, practice;
  // A settings table a file lacks leaves the defaults: plain files.
  const auto read = [](db::Database& d, const QString& sql, QVariantMap& into) {
    // A failed query leaves the map empty. Null columns are not inserted either, so a missing
    // setting and a null one both read as empty text further down.
    try {
      inTransaction(d, [&](db::Transaction& tr) {
        db::Query q(&d, &tr);
        q.setSQL(sql);
        q.execute();
        if (q.next())
          for (int i = 0; i < q.columnCount(); ++i)
            if (!q.value(i).isNull()) into.insert(q.columns()[size_t(i)].name, q.value(i).asString().trimmed());
      });
    } catch (const std::exception&) {
    }
  };
  // The databases are opened while the arguments are evaluated, outside the try in read. A
  // database that cannot be opened is therefore still an error for the caller.
  read(patientFile(database), QStringLiteral("select * from IMPOSTAZIONI"), own);
  read(config(), QStringLiteral("select * from IMP_IMMAGINI"), practice);
  for (int i = 1; i <= 4; ++i) {
    const QString name = practice.value(QStringLiteral("ALIAS%1").arg(i)).toString();
    const QString path = practice.value(QStringLiteral("ALIAS_PATH%1").arg(i)).toString();
    if (!name.isEmpty() && !path.isEmpty()) s.aliases << name + '=' + path;
  }
  if (own.value(QStringLiteral("SAVETO")).toString() == QLatin1String("2"))
    s.imageDatabase = own.value(QStringLiteral("EXTERNAL_GDB")).toString();
  // The data file's own FTP server, else the practice's.
  const QVariantMap& server = own.value(QStringLiteral("HOSTFTP")).toString().isEmpty() ? practice : own;
  // Host, user, password and port come from the same row. Mixing the two would send one server's
  // login to the other.
  s.ftpHost = server.value(QStringLiteral("HOSTFTP")).toString();
  s.ftpUser = server.value(QStringLiteral("USERFTP")).toString();
  s.ftpPassword = secrets::Open(server.value(QStringLiteral("PWDFTP")).toString());
  s.ftpPort = server.value(QStringLiteral("PORTFTP")).toInt() > 0 ? server.value(QStringLiteral("PORTFTP")).toInt() : 21;
  return s;
}

// Resolves the prefix of a stored path. Empty paths, and those starting with "-" for the FTP
// store, give an empty result.
QString FbBackend::LocalPath(const ImageStore& store, const QString& stored) {
  QString file = stored.trimmed();
  if (file.isEmpty() || file.startsWith('-')) return {};
  if (file.startsWith('+')) {
    // Skips the plus and the separator after it: "+\foto\a.jpg" with the folder /dati gives
    // /dati/foto/a.jpg once the backslashes are turned.
    file = store.folder + '/' + file.mid(2);
  } else if (file.startsWith(':')) {
    // ":NAME:rest" through the practice's named aliases; an unknown one reads nothing
    const int last = file.lastIndexOf(':');
    // For ":FOTO:2020\a.jpg" last is 5, so the name is "FOTO" and the rest "2020\a.jpg". With the
    // alias "FOTO=/srv/foto" the result is /srv/foto/2020/a.jpg.
    const QString name = file.mid(1, last - 1);
    QString folder;
    for (const QString& a : store.aliases)
      if (a.section('=', 0, 0).compare(name, Qt::CaseInsensitive) == 0) folder = a.section('=', 1);
    // Last is 0 when the second colon is missing, which leaves no name to look up.
    if (folder.isEmpty() || last <= 0) return {};
    file = folder + '/' + file.mid(last + 1);
  }
  file.replace('\\', '/');
  file = settings::nativePath(file);
  // What is still relative here is taken from the data file's folder, not from the process's
  // working directory.
  return QDir::isAbsolutePath(file) ? QDir::cleanPath(file) : QDir(store.folder).filePath(file);
}

// Without a separate image database the images are in the patient file itself. Otherwise one image
// connection is kept, and replaced when the name changes.
db::Database& FbBackend::imageFile(const ImageStore& store, const QString& database) {
  if (store.imageDatabase.isEmpty()) return patientFile(database);
  if (m_images && m_images->databaseName() != store.imageDatabase) {
    if (m_images->connected()) m_images->close();
    m_images.reset();
  }
  if (!m_images) {
    m_images = std::make_unique<db::Database>();
    m_images->setDatabaseName(store.imageDatabase);
    m_images->setParams(m_login.params);
    m_images->setSqlDialect(1);
  }
  if (!m_images->connected()) m_images->open();
  return *m_images;
}

// The offered image rows (id -1: all of them): AUTOID, COMMENTO, EXTFILE, and GRAPHICS for one.
template <typename F>
void FbBackend::forImages(const Offer& offer, int id, F&& row) {
  // Store opens the patient file too, so it runs before the reference to the image database is
  // taken.
  const ImageStore store = Store(offer.database);
  db::Database& d = imageFile(store, offer.database);
  inTransaction(d, [&](db::Transaction& tr) {
    db::Query q(&d, &tr);
    QString sql = id < 0 ? QStringLiteral("select AUTOID, COMMENTO, EXTFILE from IMMAGINI where CODICE_CLIENTE = :C")
                         : QStringLiteral("select AUTOID, COMMENTO, EXTFILE, GRAPHICS from IMMAGINI where CODICE_CLIENTE = :C");
    // The offer's own limits stay in the query even when one id is asked for, so an id outside the
    // offered folder or image finds no row. Each condition added here needs its bind below under
    // the same test.
    if (offer.folder >= 0) sql += QStringLiteral(" and NUMERO_CARTELLA = :F");
    if (offer.image >= 0) sql += QStringLiteral(" and AUTOID = :I");
    if (id >= 0) sql += QStringLiteral(" and AUTOID = :N");
    q.setSQL(sql + QStringLiteral(" order by AUTOID"));
    q.bind(QStringLiteral("C"), offer.patient);
    if (offer.folder >= 0) q.bind(QStringLiteral("F"), offer.folder);
    if (offer.image >= 0) q.bind(QStringLiteral("I"), offer.image);
    if (id >= 0) q.bind(QStringLiteral("N"), id);
    q.execute();
    while (q.next()) row(store, q);
  });
}

QList<ImageRow> FbBackend::Images(const Offer& offer) {
  QList<ImageRow> rows;
  forImages(offer, -1, [&](const ImageStore& store, db::Query& q) {
    ImageRow r;
    r.id = q.value(0).asInteger();
    r.title = q.value(1).asString();
    // Empty for a picture on the FTP store, which Picture has to fetch.
    r.file = LocalPath(store, q.value(2).asString());
    rows << r;
  });
  return rows;
}

QByteArray FbBackend::Picture(const Offer& offer, int id) {
  // forImages takes a negative id as "all rows" and then leaves out GRAPHICS, the column read
  // below.
  if (id < 0) return {};
  QString stored;
  QByteArray picture;
  ImageStore store;
  forImages(offer, id, [&](const ImageStore& s, db::Query& q) {
    // Copied because the reference ends with forImages, while the path is resolved after it.
    store = s;
    stored = q.value(2).asString().trimmed();
    if (stored.isEmpty()) picture = q.value(3).asBytes();
  });
  // Returns the bytes kept in the row, or nothing when no row matched. Past this point the picture
  // lies outside the database.
  if (!picture.isEmpty() || stored.isEmpty()) return picture;
  if (!stored.startsWith('-')) {
    QFile f(LocalPath(store, stored));
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
  }
  // On the FTP store: fetched into a temporary file of ours, read and removed.
  if (store.ftpHost.isEmpty()) return {};
  QTemporaryDir tmp;
  const QString local = tmp.filePath(QStringLiteral("immagine"));
  try {
    net::FtpClient ftp;
    ftp.setHost(store.ftpHost);
    ftp.setPort(store.ftpPort);
    ftp.setUsername(store.ftpUser);
    ftp.setPassword(store.ftpPassword);
    ftp.connect();
    // Drops the leading "-" that marks the FTP store: "-foto\a.jpg" is asked for as "foto/a.jpg".
    // A failed transfer ends in an empty picture, not in an exception.
    ftp.get(QString(stored.mid(1)).replace('\\', '/'), local);
    ftp.disconnect();
  } catch (const std::exception&) {
    return {};
  }
  QFile f(local);
  return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Sends the JSON to the main window and returns its first answer, or an empty text when the window
// is not found, is not local or has not answered.
QString FbBackend::Request(int kind, const QString& json) {
  const ipc::HWND main = ipc::FindWindow(m_mainClass);
  if (!main || !ipc::IsLocalWindow(main)) return QString();
  QString text = json;
  if (kind == 1000) {
    // Adds our window's handle, so the receiver can tell where to send the answer. Text that is
    // not a JSON object is replaced by an object holding just the handle.
    QJsonObject o = QJsonDocument::fromJson(json.toUtf8()).object();
    o.insert(QStringLiteral("handle"), QString::number(m_window->handle()));
    text = QString::fromUtf8(QJsonDocument(o).toJson(QJsonDocument::Compact));
  }
  {
    // Clears what an earlier request left behind. The lock ends before the send, because the
    // handler takes the same mutex to store the answer and would block on it.
    std::lock_guard<std::mutex> lock(m_answerMutex);
    m_answers.clear();
  }
  // Nothing waits after this call: an answer counts if it has been stored by the time the lock
  // below is taken.
  ipc::SendTextMessage(main, ipc::RegisterWindowMessage(kMessage), ipc::WPARAM(kind), text);
  std::lock_guard<std::mutex> lock(m_answerMutex);
  // the first answer is the first data file's (a later one only says "KO" of another file)
  return m_answers.isEmpty() ? QString() : m_answers.first();
}

}  // namespace restsvr
