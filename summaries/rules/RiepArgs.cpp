#include "RiepArgs.h"

TRiepArgs ParseRiepArgs(const QStringList& args) {
  TRiepArgs a;
  if (args.size() < 2) return a;
  a.start = true;
  a.contab = args.at(0) == QLatin1String("1");
  a.anag = args.at(1) == QLatin1String("1");
  // The main program leaves the code out when no operator is logged in: "/scad" then comes third.
  if (args.size() > 2 && !args.at(2).contains(QLatin1String("/scad"))) a.operatorCode = args.at(2);
  for (const QString& s : args)
    if (s.contains(QLatin1String("/scad"))) a.scad = true;
  return a;
}
