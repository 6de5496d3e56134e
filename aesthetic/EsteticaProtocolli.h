#pragma once
// Treatment protocols (RICETTA_PREF, members as FARM_PREF rows that carry the
// item's key in SNOMECOMM), without widgets: the protocol and member rules, the
// protocol lists, and the exchange files of one protocol and of a protocol list.
#include <QByteArray>
#include <QDomDocument>
#include <QString>
#include <QStringList>
#include <vector>

#include "EsteticaFarmaci.h"

namespace estetica {

// One protocol of an exchange file: its row and its members' item elements
// (the "Record" of each "FARM_PREF"; a null element when none was written).
struct TProtocolloScambio {
  TRigaScambio ricetta;
  std::vector<QDomElement> farmaci;
};
struct TFileProtocolli {
  QDomDocument doc;  // keeps the elements alive
  std::vector<TProtocolloScambio> protocolli;
};

// Root "EsportazioneProtocollo" (lista false) or "EsportazioneProtocolliLista"
// (lista true), else "File xml non corretto"; a protocol without its tables gives
// "Tabella PROTOCOLLI non presente. operazione non effettuata" or "Tabella FARM_PREF
// non presente. operazione non effettuata". Rows and item records are checked
// whole (numbers, text lengths) before anything is written. Throws lm::Error.
TFileProtocolli LeggiProtocolli(const QByteArray& xml, bool lista, const TColonneTotali& colonne);

class TProtocolliStore {
public:
  // The store's work on the configuration database; `tr` the dialogs' shared
  // transaction, used for reads and single commands (committed retaining).
  TProtocolliStore(TFarmaciStore& farmaci, db::Database& config, db::Transaction* tr)
      : FFarmaci(farmaci), FDb(config), FTr(tr) {}

  // A new protocol of the list, VIEWID after the highest of the list (1 for an
  // empty list), name cut to 40 characters. Returns its key.
  int NuovoProtocollo(const QString& nome, const QString& lista);
  // A member for the item unless the protocol already has it; true when added.
  bool AggiungiMembro(int protocollo, int farmaco);
  // The list's protocols and the protocol lists (bound; committed). Members stay.
  void RinominaLista(const QString& vecchio, const QString& nuovo);
  void EliminaLista(const QString& nome);
  QStringList NomiListe();
  // The item's marker cycled empty -> 1 -> 2 -> empty; the new value (0 empty).
  int CiclaPreferito(int farmaco);

  // Exchange files, written under a temporary name and renamed.
  void EsportaProtocollo(const QString& file, int protocollo);
  void EsportaLista(const QString& file, const QString& lista);
  // Each file one unit: new protocols in list `lista` with their members; an item is
  // matched by exact name, else in another letter case, else created in a
  // catalogue list named `lista`; a member without an item record is left out.
  // Returns the protocols added.
  int Importa(const TFileProtocolli& f, const QString& lista);

private:
  TFarmaciStore& FFarmaci;
  db::Database& FDb;
  db::Transaction* FTr;
  void ScriviProtocollo(QXmlStreamWriter& w, int protocollo);
  void Commit();
};

}  // namespace estetica
