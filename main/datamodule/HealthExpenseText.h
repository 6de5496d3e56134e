#pragma once
// Texts of the health-expense service that the invoice editor and the cloud link
// both show.
#include <QString>

// The document number for the health-expense service: numero, then apice (appended
// directly when it holds "/", else after "_"), every blank removed.
QString JoinDocumentNumber(const QString& numero, const QString& apice);

// The health-expense service's online manual ("HELP On Line").
QString SistemaTSHelpUrl();
