// Builds a patient data file of a given version filled with generated patients
// and chart rows, for trying the upgrade by hand:
//   PatientFixtureTool FILE [VERSION=100] [PATIENTS=100000] [CHART_ROWS=1000000]
#include "BenchSupport.h"

#include <Folders.h>
#include <PatientFixture.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <cstdio>

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  const QStringList a = app.arguments();
  if (a.size() < 2) {
    std::fprintf(stderr, "uso: %s FILE [VERSIONE] [PAZIENTI] [RIGHE_CLINICA]\n", argv[0]);
    return 2;
  }
  const int version = a.size() > 2 ? a[2].toInt() : 100;
  const int patients = a.size() > 3 ? a[3].toInt() : 100000;
  const int rows = a.size() > 4 ? a[4].toInt() : 1000000;
  try {
    QElapsedTimer t;
    t.start();
    dbcheck::CreatePatientFileAtVersion(a[1], version, settings::programFolder());
    db::Database d;
    lmbench::openPatientFile(d, a[1]);
    dbcheck::FillPatientFile(&d, patients, rows);
    d.close();
    std::printf("%s: versione %d, %d pazienti, %d righe di clinica in %.1f s\n", qUtf8Printable(a[1]), version,
                patients, rows, t.elapsed() / 1000.0);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "%s\n", e.what());
    return 1;
  }
  return 0;
}
