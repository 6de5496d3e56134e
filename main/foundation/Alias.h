#pragma once
// Stored image and document paths and the real paths they stand for. A stored path may
// be relative to the folder of the patient data file ("+\rest"), go through a named
// alias of the image settings (":NAME:rest"), be a network path ("\...") or be left
// alone ("-..."). Paths stay Windows-style text so the same rows serve every workstation;
// open them with settings::nativePath().
//
// Substitute drives (ALTER_DRIVE1, ALTER_DRIVE2) are tried, in order, for a path that
// does not exist. A plain value ("F:") replaces as many leading characters as it has.
// A value "PREFIX=FOLDER" maps a prefix to a folder of this workstation
// ("E:=/mnt/radiografie", "\\srv\D=/mnt/srv-d"): it also serves network and "+\" paths,
// which a Linux workstation cannot open as such, and PathToAlias maps the folder back.
#include "FoundationError.h"

#include <QString>
#include <QStringList>

namespace ds {
class DataSet;
}

class EAliasError : public EFoundationError {
public:
  using EFoundationError::EFoundationError;
};

class TAlias {
public:
  // Image settings row (IMP_IMMAGINI) and the images dataset of the current patient file;
  // neither is owned. Nothing is read yet.
  TAlias(ds::DataSet* impImg, ds::DataSet* immagini);

  QStringList strlist;  // "name=folder", aliases 1 to 4 in order
  ds::DataSet* IB_IMPIMG;
  ds::DataSet* IBImmagini;
  QString IDrive;
  QString IIDrive;
  QString RelativePath;  // base folder for "+\" paths; worked out while empty
  quint8 numAlias = 0;

  // Reads the aliases and the substitute drives from the image settings.
  void SetAlias();
  // Works out RelativePath from the dataset's database, only while it is empty.
  void ExtractRelativePath(ds::DataSet* dataSet);
  // The same from a connection string ("srv:D:\dati\PAZ.GDB", "D:\dati\PAZ.GDB").
  void ExtractRelativePathFromName(const QString& databaseName);

  // Throws EAliasError "Errore nel percorso <path>" for an alias that is not defined.
  QString AliasToPath(const QString& f);
  QString PathToAlias(const QString& f);

private:
  QString substitute(const QString& path, const QString& drive, bool plainAllowed) const;
};
