#pragma once
// The archiving parameters handed to the signature library with a file to sign
// and archive: the kind of document sent and one XML element "<Parametri .../>".
// A pure function over the values read from the invoice, patient and document
// rows, so every kind can be checked without a database.
#include <QDate>
#include <QLocale>
#include <QString>

struct TParametriFirma {
  QString tipo;                   // the document kind passed by the caller
  bool pazienteCaricato = false;  // a patient is loaded
  // the current invoice row (kinds "Fatturazione" and "Fatture_passive" with a patient)
  QString cognome, nome, cf, numero;
  QDate data;
  double importo = 0, importoTasse = 0, importoIva = 0, importoRa = 0;
  QString cfBersani;  // the registry row's CF_BERSANI (supplier invoices)
  // the patient and the current document row
  QString allCog, cfPaziente, docTipo, docTitolo;
  QDate oggi;
};

struct TArchiviazione {
  QString tipo;  // the kind sent: "Fatture_attive", "Fatture_passive", "Lettere", "Altri_Documenti"
  QString xml;
};

// Dates in the locale's short format, amounts with two decimals and its decimal separator.
TArchiviazione ParametriArchiviazione(const TParametriFirma& p, const QLocale& locale = QLocale::system());
// The five XML characters as entities, each once.
QString XmlAttributeValue(const QString& value);
