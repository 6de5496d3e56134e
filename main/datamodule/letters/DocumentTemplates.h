#pragma once
// Rules of the document templates (DOCUMENTI of the configuration database) and of
// the patient's documents that need no window: the linked-template lists, the
// template numbers, the identifier generator, the kind filter of the issued page.
#include <QList>
#include <QString>

namespace db {
class Database;
class Transaction;
}

// The GUID numbers of COLLEGATI, in order (pieces that are not whole numbers are skipped).
QList<int> NumeriCollegati(const QString& collegati);
// COLLEGATI with guid appended after a blank (alone when it was empty).
QString AggiungiCollegato(const QString& collegati, int guid);
// COLLEGATI without guid as a whole number, with one separating blank; trimmed.
QString RimuoviCollegato(const QString& collegati, int guid);
// True when guid is a whole number of the list.
bool ContieneCollegato(const QString& collegati, int guid);

// A template number from 1000 to 9998 no template uses yet (drawn at random).
// Throws lm::Error when every number is taken.
int NuovoGuidDocumento(db::Database& config, db::Transaction* tr);
// DOC_ID_GEN raised to the highest template ID when it lags behind it; never lowered
// (ids of deleted templates do not come back, another workstation's are kept).
void AllineaDocIdGen(db::Database& config);

// The file of an external resource: TESTO is a bare file name beside the program (an
// absolute path, as older rows hold, stays as it is).
QString PercorsoRisorsa(const QString& testo);

// The page a navigation item or task opens: the digit its name ends with.
// Throws lm::Error "Wrong sender" when the name does not end in a digit.
int PaginaDaNome(const QString& objectName);

// "Visualizza" text of an issued row.
QString TestoVisualizza(const QString& link, bool hasScan, bool hasRtf);

// The kind list of the issued page: "Tutti", "Lettere/documenti", "Fatture", "Preventivi",
// "Anamnesi", "Altro", "Referti"; IDTIPO of an entry ("" for "Tutti": no filter).
QStringList TipiDocumentoEmesso();
QString CodiceTipoDocumento(int index);
