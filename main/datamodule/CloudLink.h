#pragma once
// The calls the data module (and the windows built on it) make into the cloud link
// `TDMCltWeb` (main/cloudlink), reached without its header. The cloud link registers
// itself with SetCloudLink() when the data module's start-up makes it and unregisters
// before it is freed. Outside that span (and in a program without the cloud link)
// CloudLink() hands out an inactive link whose hand-overs send nothing and log
// "collegamento cloud non attivo": a caller never learns that something was sent when
// it was not (InserisciSpesaSincrono answers false with an Italian reason).
#include <QJsonObject>
#include <QString>

class QAction;
class QAbstractItemDelegate;
class QAbstractItemView;
class QObject;
namespace ds {
class DataSet;
}

class ICloudLink {
public:
  virtual ~ICloudLink() = default;
  // Current patient to the queue; `deleted`: 0 send, 1 removed, 2 cloud copy removed.
  virtual void AggiornaAn(int deleted) = 0;
  // Removal of a patient by his cloud identifier (no-op when empty).
  virtual void DeleteAn(const QString& idWebPaz) = 0;
  // Appointment change from the appointment book (JSON text).
  virtual void AggiornaApp(const QString& strapp) = 0;
  // Current folder (or its deletion).
  virtual void AggiornaCartella(bool deleted, const QString& descrizioneDett, const QString& descrizione,
                                bool controllaIdWeb, bool force) = 0;
  // Document or image row the dataset stands on.
  virtual void AggiornaDoc(ds::DataSet& dsDoc, int deleted, const QString& pathDoc, bool forceAgg) = 0;
  // Payment row the dataset stands on; deleted 0 or 1.
  virtual void AggiornaPag(ds::DataSet& dsPag, int deleted, bool forceAgg) = 0;
  // Recall row: 0 active, 2 inactive, 1 removed.
  virtual void AggiornaRich(ds::DataSet& dsRich, int deleted, bool forceAgg) = 0;
  // Registers a patient from a digital form; empty object when nothing was registered.
  virtual QJsonObject RegistraDaModDig(int codCliente, ds::DataSet& anagrafica, const QString& user,
                                       const QString& password) = 0;
  // Health-expense record of the invoice row (`tipo` "I"): true when sent and its answer stored;
  // `result` carries the outcome or the reason it was not sent.
  virtual bool InserisciSpesaSincrono(ds::DataSet& invoice, const QString& tipo, QString& result) = 0;
  // The outcome of the transmission with that protocol for the heading, shown by the
  // service; false with the reason in `result` when it cannot be asked.
  virtual bool EsitoInvio(const QString& protocollo, const QString& intestazione, QString& result);
  // The transmission service's server description; empty when it is not available.
  virtual QString DescrizioneServizioTS();
  // True while the cloud link itself shows the retrieval of notifications.
  virtual bool MostraRecuperoNotifiche() const = 0;
  // The folder log switch around a folder hand-over.
  virtual void Setisscrivilogcartella(bool on) = 0;
  // Leaving the folder: folder changes queued meanwhile are processed.
  virtual void SpedisciCartellaLog() = 0;
  // The practice's cloud settings read again (configuration database reopened).
  virtual void LeggiimpostazioniCloud() = 0;
  // The count of unread cloud traffic on "Nuovi messaggi".
  virtual void VerificaNotifiche() {}
  // Closes the conversation window opened for the patient being closed.
  virtual void ChiudiConversazione() {}
  // A cloud action by its name ("ActionMessNew", "ActionCart" ...); null when there is none.
  virtual QAction* CloudAction(const QString& name) const;
  // The painter of a grid's cloud-state column; null when cells keep their default drawing.
  virtual QAbstractItemDelegate* CloudCellDelegate(QObject* parent) const;
};

// The registered cloud link, or the stand-in that sends nothing. Never null.
ICloudLink& CloudLink();
// True when a real cloud link is registered.
bool CloudLinkRegistered();
// Registers (or with nullptr unregisters) the cloud link; the object stays the caller's.
void SetCloudLink(ICloudLink* link);
// The data module's `SetGridColumnCloud`: a grid's cloud-state column (its cells hold
// the rows' "id_web"; callers pass `TDMClt::IsAreaWeb` as `shown`): shown only then,
// then painted by the cloud link (red "1", blue a cloud id, null as usual), 6 pixels,
// fixed, first, without caption, never edited; left out of column choosers
// (`IsGridColumnCloud`). Called after the grid's stored layout is restored.
void SetGridColumnCloud(QAbstractItemView* view, int column, bool shown);
// True for the column SetGridColumnCloud made the view's cloud column.
bool IsGridColumnCloud(const QAbstractItemView* view, int column);
