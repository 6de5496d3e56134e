#pragma once
// Patient data files of older versions, built by our own code for the tests,
// the upgrade benchmark and the fixture tool: the schema at version 100 and the
// upgrade steps up to any later version, plus generated patients and chart rows.

#include <QString>

namespace db {
class Database;
}

namespace dbcheck {

// Creates a patient data file at version 100 at `path`. Objects no upgrade
// step touches are taken from "newgdbfile.txt" in `scriptFolder`.
void CreatePatientFileAt100(const QString& path, const QString& scriptFolder = QString());

// Creates a file at `version` (100..151): version 100 and the steps after it.
void CreatePatientFileAtVersion(const QString& path, int version, const QString& scriptFolder = QString());

// Adds `patients` patients with one folder each and `chartRows` chart rows
// spread over them (one main row in five carries attached rows), a payment and
// an invoice per patient. Chart-row AUTOIDs are numbered per patient, as files
// of version 100 did (their PROGRESSIVO is a SMALLINT). Runs inside the engine;
// works at every version.
void FillPatientFile(db::Database* db, int patients, int chartRows);

// Connection parameters used for fixture files.
QString fixtureUser();
QString fixturePassword();

}  // namespace dbcheck
