#pragma once
// The digital-forms settings as stored in the configuration database: one JSON
// object in IMP_MODULE row 27, column STRUCT_1. No widgets.
#include <QByteArray>
#include <QList>
#include <QString>

namespace settingsdlg {

struct TTabletDoc {
  QString nome;
  int guid = 0;
};

struct TModDigitale {
  bool FirmaAnmnesi = false, FirmaDoc = false, RegCCLoud = false, FirmaDigitale = false, CertPassw = false,
       CertCA = false;
  QString NomeFirma, IDCert, Report;
  QList<TTabletDoc> doc;
};

// The stored text; "doc" only when the list is not empty.
QByteArray ModDigitaleToJson(const TModDigitale& m);
// A missing, malformed or non-object text gives the defaults; ok tells which.
TModDigitale ModDigitaleFromJson(const QByteArray& text, bool* ok = nullptr);

// The label prefixes the names are shown with (and stored without).
extern const char* const kNomeCertPrefix;  // "Nome certificato: "
extern const char* const kIdCertPrefix;    // "Id certificato:"
// The label text without its prefix.
QString WithoutPrefix(const QString& label, const char* prefix);

}  // namespace settingsdlg
