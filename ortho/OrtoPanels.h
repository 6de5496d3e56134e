#pragma once
// The panels of the orthodontic chart around the record: the patient's folders
// (a read-only grid on the data module's folder dataset: state and balance
// pictures, module names, the colours of the orthodontic and periodontal
// folders), the patient summary with "Altro", and the photograph with "Zoom...".
#include <QIdentityProxyModel>
#include <QImage>
#include <QLabel>
#include <QList>
#include <QWidget>

class TDMClt;
namespace ds {
class DataSetModel;
}

// The pictures of the folder list (state 0..4 and balance 5) and the two patient
// indicators, drawn here.
QList<QImage> OrtoStatePictures();

class TOrtoFolderModel : public QIdentityProxyModel {
  Q_OBJECT
public:
  TOrtoFolderModel(TDMClt& dm, QObject* parent = nullptr);
  ds::DataSetModel* Source() const { return m_source; }
  int ColumnOf(const QString& field) const;
  // The state picture index of a DISATTIVA value (0 -> 0, 1 -> 1, 2 -> 3, 3 -> 4; -1 none).
  static int StateImage(const QVariant& disattiva);
  // A balance shows its picture when neither empty nor 0.
  static bool HasBalance(const QVariant& saldo);
  // The module's description in LISTINODEF, the value itself when none.
  QString ModuleName(const QVariant& modulo) const;
  QVariant data(const QModelIndex& index, int role) const override;
  QVariant headerData(int section, Qt::Orientation o, int role) const override;

private:
  TDMClt& m_dm;
  ds::DataSetModel* m_source;
  QList<QImage> m_pictures;
};

// "Anagrafica": surname line with the two indicators, address, phones, further
// information and "Altro".
class TOrtoPatientPanel : public QWidget {
  Q_OBJECT
public:
  explicit TOrtoPatientPanel(TDMClt& dm, QWidget* parent = nullptr);
  QLabel *ALL_COG, *ALL_IND, *ALL_TEL, *ALTRO, *LabelAltro, *ImgEvidenzia, *ImgIcona;
  void Refresh();
  // "Altro": the input box on the patient's field; posted after OK.
  void EditAltro();

protected:
  bool eventFilter(QObject* o, QEvent* e) override;

private:
  TDMClt& m_dm;
};

// "Foto": the patient's FOTO; double click or "Zoom..." opens the preview.
class TOrtoPhotoPanel : public QLabel {
  Q_OBJECT
public:
  explicit TOrtoPhotoPanel(TDMClt& dm, QWidget* parent = nullptr);
  QImage Picture;  // null when the patient has none (or it does not decode)
  void Refresh();
  void Zoom();

protected:
  void mouseDoubleClickEvent(QMouseEvent*) override { Zoom(); }
  void resizeEvent(QResizeEvent*) override;

private:
  TDMClt& m_dm;
};
