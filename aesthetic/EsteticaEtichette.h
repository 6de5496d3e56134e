#pragma once
// The practice's captions of the chart's fields: the stored document (IMP_MODULE
// row 10, STRUCT_2) as plain functions.
#include <QList>
#include <QPair>
#include <QString>

namespace estetica {

// (component name, caption) pairs.
using TEtichette = QList<QPair<QString, QString>>;

// The "label" elements (any letter case) with a non-empty Name, in document
// order. An unreadable document gives none and ok false.
TEtichette LeggiEtichette(const QString& xml, bool* ok = nullptr);
// The document of root "Estetica" with one "label" per pair; empty for none.
QString ScriviEtichette(const TEtichette& labels);
// The caption stored for name in labels (the first), or a null string.
QString EtichettaDi(const TEtichette& labels, const QString& name);
// "Valore originale: 'caption'" with inner single quotes doubled.
QString TestoValoreOriginale(const QString& caption);

}  // namespace estetica
