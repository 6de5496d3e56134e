#pragma once
// Folders: what the data module asks of the chart window's dental-chart control,
// the image-strip command record, and the pure rules of the folder rows.
#include <QDate>
#include <QPoint>
#include <QString>
#include <QStringList>

#include "Currency.h"

namespace ds {
class DataSet;
}

// The dental-chart control of the chart window, registered by that window
// (TDMClt::RegisterDentalChart) while it exists.
class IDentalChart {
public:
  virtual ~IDentalChart() = default;
  virtual void ActiveChangedSfondi() = 0;            // the background dataset was (re)opened
  virtual void ResetPictureContainer() = 0;          // drops the folder's own picture
  virtual void LoadPicture(const QString& name) = 0; // the folder's own picture (IMMAGINE_SFONDO)
  virtual bool EnabledImg() const = 0;               // the folder's treatments are drawn
  virtual void SetEnabledImg(bool on) = 0;
  virtual bool EnabledDib() const = 0;               // the image markers are drawn
  virtual void SetEnabledDib(bool on) = 0;
  virtual void BeginUpdate() = 0;                    // stops redrawing
  virtual void EndUpdate() = 0;
  // What the chart rows' rules ask of the control (ClinDBTerList1). The defaults
  // are those of a control with nothing drawn and no quote date, so a stand-in
  // overrides only what it needs.
  // True when a row with that code is already drawn on that zone.
  virtual bool FindRecord(const QString& /*zone*/, const QString& /*code*/) { return false; }
  // The symbol item of a newly added row (symbol, zone, code, the row's AUTOID,
  // insertion point; x 0: no point).
  virtual void AddSimbolo(int /*symbolId*/, const QString& /*zone*/, const QString& /*code*/, int /*rowId*/,
                          const QPoint& /*point*/) {}
  virtual void CreaCollection() {}  // rebuilds every mark from the datasets
  virtual void Reload() {}          // redraws after a row's STATO changed
  virtual void SetDataPreventivo(const QDate& /*quoteDate*/) {}  // rows before it are not drawn
  virtual void SetRefresh(bool /*on*/) {}                       // off: the chart stops following the rows
  // The zone names of the loaded chart graphic, in its order; empty: the fixed codes.
  virtual QStringList ZoneNames() const { return QStringList(); }
  // IMP_CLINICA's styles, label modes and diagnosis font (the open settings row).
  virtual void ApplyDisplaySettings(const ds::DataSet& /*impClinica*/) {}
};

// One thumbnail of an image strip: the image row's AUTOID and its file.
struct TThumbInfo {
  int id = 0;
  QString file;
};

// An image strip of a chart window (a multi-view of thumbnails).
class IThumbStrip {
public:
  virtual ~IThumbStrip() = default;
  virtual bool HasSelection() const = 0;
  virtual TThumbInfo Selected() const = 0;
  virtual void Clear() = 0;  // every thumbnail and its info record go
};

// The record a chart window passes with MsgImpostaControlliClinica, sub-code 1006.
struct TThumbStripCommand {
  IThumbStrip* strip = nullptr;
  ds::DataSet* source = nullptr;        // the image rows shown by the strip, none allowed
  QStringList zones;                    // dental zones to show; empty = all
  int command = 0;                      // 2 full view, 3 delete, other = refill
};

namespace folders {

// Balance and description of a folder row (calculated fields).
struct TFolderBalance {
  Currency saldoTot;
  QString tipoSaldoDescr;
  Currency saldoParzialeDep;
};
TFolderBalance FolderBalance(Currency prevTotSconto, Currency acconti, const QString& clinScad,
                             Currency saldoParziale, Currency depositoImporto);

// " Iniz. " and the quote's date, empty without one.
QString QuoteStartText(const QDate& dataPreventivo);

// The background column of LISTINODEF a folder takes by default: "GRAFICO1" for an
// aesthetic folder of a man and for a dental folder of a child under six with a
// known birth date, else "GRAFICO".
const char* DefaultBackgroundColumn(int modulo, const QString& sesso, int eta, bool birthKnown);

// The count of images FillThumbView2 opens for a strip command code: -1 for 0 and 4.
int ThumbOpenCount(int command);

// A price list's table as it goes into a statement: upper case, [A-Z0-9_], at
// most 31 characters, bare (the configuration database may be of dialect 1,
// where quotes make a text); empty when the name is refused.
QString PriceListTable(const QString& name);

}  // namespace folders
