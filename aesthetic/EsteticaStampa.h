#pragma once
// The printed chart's object rules as plain functions.
#include <QString>

namespace estetica {

// The text of a template object named after a chart field: with "%" in it, "%s"
// takes the field's text ("%%" is one "%"; any other "%" stays as it is); without
// "%" the template's text stays even when the field has one.
QString TestoOggettoStampa(const QString& templateText, const QString& fieldText);

}  // namespace estetica
