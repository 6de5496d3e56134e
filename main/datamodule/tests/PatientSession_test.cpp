// The patient session on its own, without the data module or a window: which
// listed file becomes current, and the patient lock between workstations (two
// sessions with their own identity and connection on one embedded file; a
// holder whose connection is gone is freed).
#include <QCoreApplication>
#include <gtest/gtest.h>

#include "../../../dbcheck/tests/PatientTestFixtures.h"
#include "EventWait.h"
#include "FbDatabase.h"
#include "MemDataSet.h"
#include "patient/PatientSession.h"

namespace {

struct Workstation {
  std::unique_ptr<db::Database> file;
  TPatientSession session;
  QStringList freed, held, events;
  Workstation(const QString& path, const QString& identity, const QString& sigla) : file(pattest::open(path)) {
    session.SetIdentity(identity);
    session.PostazioneSigla = sigla;
    QObject::connect(&session, &TPatientSession::StaleLockFreed,
                     [this](const QString& pc, int code) { freed << QString("%1:%2").arg(pc).arg(code); });
    QObject::connect(&session, &TPatientSession::HeldElsewhere, [this](int code) { held << QString::number(code); });
    QObject::connect(&session, &TPatientSession::LockEvent, [this](const QString& name) { events << name; });
  }
};

QStringList lockRows(const QString& path) {
  auto d = pattest::open(path);
  return pattest::rows(d.get(), "select IDENTIFIER, ID_AN, PC from LOCKREC order by 1");
}

}  // namespace

TEST(PatientSession, LockBetweenWorkstations) {
  struct Case {
    const char* name;
    const char* before;  // what another workstation left: "", "live", "stale"
    int patient;
    QStringList freed, held, holders, rows;
  };
  const QList<Case> cases = {
      {"alone", "", 12, {}, {}, {}, {"A@pc1|12|01"}},
      {"no patient: this workstation holds nothing", "", 0, {}, {}, {}, {}},
      {"another workstation holds the patient", "live", 12, {}, {"12"}, {"02"}, {"A@pc1|12|01", "B@pc2|12|02"}},
      {"the holder's program is gone", "stale", 12, {"03:12"}, {}, {}, {"A@pc1|12|01"}},
      {"another patient is held elsewhere", "live", 13, {}, {}, {}, {"A@pc1|13|01", "B@pc2|12|02"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const QString path = pattest::newFile();
    std::unique_ptr<Workstation> other;
    if (QString(c.before) == "live") {
      other = std::make_unique<Workstation>(path, "B@pc2", "02");
      other->session.AcquireLock(other->file.get(), 12);
    } else if (QString(c.before) == "stale") {
      auto d = pattest::open(path);
      pattest::exec(d.get(), "insert into LOCKREC (IDENTIFIER, ID_AN, PC, EVENTO, ATTACHMENT_ID, UTENTE) "
                             "values ('GONE@pc3', 12, '03', '12', 999999999, CURRENT_USER)");
      d->defaultTransaction()->commit();
    }
    Workstation here(path, "A@pc1", "01");
    here.session.AcquireLock(here.file.get(), c.patient);
    EXPECT_EQ(here.freed, c.freed);
    EXPECT_EQ(here.held, c.held);
    EXPECT_EQ(here.session.LockHolders(here.file.get(), here.file->defaultTransaction(), c.patient), c.holders);
    EXPECT_EQ(here.session.LockDatabase(), here.file.get());
    // A patient's lock is listened to; the row without a patient is not.
    EXPECT_EQ(here.session.LockListener() != nullptr, c.patient != 0);
    EXPECT_EQ(lockRows(path), c.rows);
    // The file leaving the list takes the listener with it.
    here.session.ForgetFile(here.file.get());
    EXPECT_EQ(here.session.LockListener(), nullptr);
    EXPECT_EQ(here.session.LockDatabase(), nullptr);
  }
}

TEST(PatientSession, AnotherWorkstationTakingThePatientIsHeard) {
  const QString path = pattest::newFile();
  Workstation here(path, "A@pc1", "01");
  here.session.AcquireLock(here.file.get(), 12);
  Workstation other(path, "B@pc2", "02");
  other.session.AcquireLock(other.file.get(), 12);
  lmtest::processEventsUntil([&] { return !here.events.isEmpty(); }, 20000);
  EXPECT_EQ(here.events, QStringList{"12"});
  EXPECT_EQ(other.held, QStringList{"12"});
}

TEST(PatientSession, CurrentFile) {
  ds::MemDataSet clinic, headings;
  struct Case {
    const char* name;
    int index;
    int tagged;  // the listed file already used in this run (-1: none)
    bool made;
    int current;  // after, from -1
  };
  const QList<Case> cases = {
      {"first use: checked, then current", 1, -1, true, 1},
      {"already used: current at once", 0, 0, true, 0},
      {"outside the list: nothing changes", 2, -1, false, -1},
      {"negative: nothing changes", -1, -1, false, -1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<std::unique_ptr<db::Database>> files;
    files.push_back(pattest::open(pattest::newFile()));
    files.push_back(pattest::open(pattest::newFile()));
    if (c.tagged >= 0) files[size_t(c.tagged)]->setTag(1);
    TPatientSession session;
    EXPECT_EQ(session.MakeFileCurrent(files, c.index, clinic, headings), c.made);
    EXPECT_EQ(session.CurIdFile(), c.current);
    if (c.made) EXPECT_NE(files[size_t(c.index)]->tag(), 0);
  }
  // A listed file going takes the current index along.
  TPatientSession session;
  session.SetCurIdFileIndex(2);
  session.FileRemoved(0);
  EXPECT_EQ(session.CurIdFile(), 1);
  session.FileRemoved(1);
  EXPECT_EQ(session.CurIdFile(), -1);
}
