// The suite's own Firebird root folder. The embedded engine must run in
// SuperClassic mode so that several programs of the suite can open one file at
// once; the system's firebird.conf cannot be relied on for that, so the client
// library is pointed (FIREBIRD) at a folder whose firebird.conf says so and whose
// engine files are links into the system installation.
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>
#include <QUuid>
#include <cstdio>
#include <cstdlib>
#include <mutex>

#include <ibase.h>

#include "FbInternal.h"

namespace db {

namespace {

const char* const kSysLib = "/usr/lib/x86_64-linux-gnu/firebird/3.0";
const char* const kSysEtc = "/etc/firebird/3.0";
const char* const kSysData = "/var/lib/firebird/3.0/system";

// Bump when the folder's content changes so that older folders are rebuilt.
const char* const kStamp = "lumetra-firebird-root 2\n";

const char* const kConf =
    "# Written by Lumetra Zirc: embedded engine shared by several processes.\n"
    "ServerMode = SuperClassic\n"
    "SecurityDatabase = $(root)/security3.fdb\n"
    "RemoteBindAddress = 127.0.0.1\n"
    "UdfAccess = None\n";

QString defaultRoot() {
  const QString env = qEnvironmentVariable("LM_FIREBIRD_ROOT");
  if (!env.isEmpty()) return env;
  QString cache = QStandardPaths::writableLocation(QStandardPaths::GenericCacheLocation);
  if (cache.isEmpty()) cache = QDir::tempPath();
  return cache + "/lumetra/firebird-3.0";
}

bool stampOk(const QString& root) {
  QFile f(root + "/lumetra.stamp");
  return f.open(QIODevice::ReadOnly) && f.readAll() == kStamp;
}

bool writeFile(const QString& path, const QByteArray& data) {
  QFile f(path);
  return f.open(QIODevice::WriteOnly | QIODevice::Truncate) && f.write(data) == data.size();
}

// Builds the folder under a private name and renames it into place, so a
// concurrent starter never sees a half-made folder.
bool buildRoot(const QString& root) {
  const QString tmp = root + ".tmp-" + QUuid::createUuid().toString(QUuid::Id128);
  QDir().mkpath(tmp);
  bool ok = writeFile(tmp + "/firebird.conf", kConf) && writeFile(tmp + "/databases.conf", "");
  auto link = [&](const QString& target, const QString& name) {
    if (QFileInfo::exists(target)) ok = ok && QFile::link(target, tmp + "/" + name);
  };
  link(QString(kSysLib) + "/plugins", "plugins");
  link(QString(kSysLib) + "/intl", "intl");
  link(QString(kSysLib) + "/firebird.msg", "firebird.msg");
  link(QString(kSysLib) + "/UDF", "UDF");
  link(QString(kSysEtc) + "/plugins.conf", "plugins.conf");
  link(QString(kSysEtc) + "/fbintl.conf", "fbintl.conf");
  link(QString(kSysData) + "/security3.fdb", "security3.fdb");
  ok = ok && writeFile(tmp + "/lumetra.stamp", kStamp);
  if (!ok) {
    QDir(tmp).removeRecursively();
    return false;
  }
  if (QFileInfo::exists(root) && !stampOk(root)) {
    // An outdated folder: move it aside; links inside make removal cheap.
    const QString old = root + ".old-" + QUuid::createUuid().toString(QUuid::Id128);
    if (::rename(QFile::encodeName(root).constData(), QFile::encodeName(old).constData()) == 0)
      QDir(old).removeRecursively();
  }
  if (::rename(QFile::encodeName(tmp).constData(), QFile::encodeName(root).constData()) != 0) {
    // Someone else won the race; theirs is as good as ours.
    QDir(tmp).removeRecursively();
  }
  return stampOk(root);
}

std::once_flag g_envOnce;

}  // namespace

void ensureFirebirdEnvironment() {
  std::call_once(g_envOnce, [] {
    if (!qEnvironmentVariableIsEmpty("FIREBIRD")) return;  // chosen by the user
    const QString root = defaultRoot();
    QDir().mkpath(QFileInfo(root).absolutePath());
    if (!stampOk(root) && !buildRoot(root)) {
      std::fprintf(stderr, "lmdb: cannot prepare the Firebird folder %s\n", qPrintable(root));
      return;
    }
    qputenv("FIREBIRD", QFile::encodeName(root));
  });
}

void attachNowhere(const QByteArray& config) {
  using namespace fb;
  const QString name = QDir::temp().filePath(
      QStringLiteral("lumetra-%1.nessuno").arg(QUuid::createUuid().toString(QUuid::Id128)));
  Status st;
  IXpbBuilder* dpb = util()->getXpbBuilder(&st, IXpbBuilder::DPB, nullptr, 0);
  if (st.failed()) return;
  dpb->insertString(&st, isc_dpb_config, config.constData());
  const unsigned len = dpb->getBufferLength(&st);
  const unsigned char* buf = dpb->getBuffer(&st);
  if (!st.failed()) {
    const QByteArray file = QFile::encodeName(name);
    IAttachment* a = provider()->attachDatabase(&st, file.constData(), len, buf);
    if (a) {  // cannot happen: the file does not exist
      Status st2;
      a->detach(&st2);
    }
  }
  dpb->dispose();
}

void loadEmbeddedEngine() { attachNowhere("Providers = Engine12"); }

}  // namespace db
