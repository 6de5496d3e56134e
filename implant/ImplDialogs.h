#pragma once
// The small dialogs of the implant chart's cases: the picture source of a new
// case or of a change of picture ("Scegli immagine"), the case choice ("Scelta
// Caso d'Implantologia") and the implant-type choice ("Scegli Impianto").
#include <QDateTime>
#include <QDialog>
#include <QLabel>
#include <functional>

#include "images/PictureControl.h"

class QCheckBox;
class QComboBox;
class QDateTimeEdit;
class QLineEdit;
class QRadioButton;
class QTableView;
class QToolBar;
class TDMImpl;
namespace ds {
class DataSet;
class DataSetModel;
class SqlDataSet;
}  // namespace ds

class QComboBox;
namespace implant {
// A grid over a dataset whose selected row is the dataset's current row; a value
// the dataset refuses is shown.
QTableView* MakeGrid(QWidget* parent, ds::DataSet* d, const QStringList& fields, const QStringList& captions);
// An editor on a field of the dataset, named "Ed" + the field; a line edit writes
// when the user leaves it; a value the field refuses (a number that is none ...)
// is shown. The editor joins editors (made read-only while the patient is held
// elsewhere) when given.
QWidget* BindEditor(QWidget* editor, ds::DataSet* d, const char* field, const QString& caption,
                    QList<QWidget*>* editors = nullptr);
// Writes what the bound line edits under the widget still hold (a form's OK, a page change).
void CommitEditors(QWidget* w);
// An editable list offering these values (free text accepted).
QComboBox* OfferedValues(QWidget* parent, const QStringList& values);
}

// The preview the main program loads a picture into (message 1047).
class TPicturePreview : public QLabel, public images::IPictureControl {
public:
  explicit TPicturePreview(QWidget* parent = nullptr);
  void SetPicture(const QImage& picture) override;
  QString Hint() const override { return toolTip(); }
  void SetHint(const QString& hint) override { setToolTip(hint); }
  QImage Picture;

protected:
  void resizeEvent(QResizeEvent* e) override;

private:
  void showScaled();
};

class TSceltaImmagineDlg : public QDialog {
  Q_OBJECT
public:
  TSceltaImmagineDlg(TDMImpl& dm, const QString& description, const QDate& date, QWidget* parent = nullptr);
  ~TSceltaImmagineDlg() override;
  // The dialog open now (message 2124 goes to it); none when closed.
  static TSceltaImmagineDlg* Current;

  int idSelImg = -1;
  QToolBar* ToolBar = nullptr;
  QAction *ActionSeleziona, *ActionCollega, *ActionScansione, *ActionIncolla;
  QCheckBox* CBNoGraph = nullptr;
  TPicturePreview* Image321 = nullptr;
  QDateTimeEdit* DateTimePicker1 = nullptr;
  QLineEdit* Edit1 = nullptr;

  // Message 2124: 0 the folder's current picture is the chosen one; 3 the picture
  // whose AUTOID is lParam. The preview then shows it.
  void ImmagineAggiornata(quint64 wParam, qint64 lParam);
  // The picture idSelImg names, loaded by the main program into the preview.
  void ShowChosen();

protected:
  void done(int result) override;

private:
  TDMImpl& m_dm;
};

class TSceltaCasoDlg : public QDialog {
  Q_OBJECT
public:
  TSceltaCasoDlg(TDMImpl& dm, QWidget* parent = nullptr);
  ~TSceltaCasoDlg() override;
  static TSceltaCasoDlg* Current;

  ds::SqlDataSet* IBDataSet1 = nullptr;
  QTableView* Grid = nullptr;
  QLabel* LabelPaziente = nullptr;
  QPushButton* BtnApplica = nullptr;
  int ChosenCase();  // ID_IMPLANT of the highlighted row; 0 for none
  // "Applica": the highlighted case shown, the dialog left open.
  std::function<void(int idImplant)> OnApplica;
};

class TScegliImpDlg : public QDialog {
  Q_OBJECT
public:
  TScegliImpDlg(TDMImpl& dm, QWidget* parent = nullptr);
  ~TScegliImpDlg() override;

  QTableView* Grid = nullptr;
  QRadioButton *RBPreferiti = nullptr, *RBTutti = nullptr;
  QComboBox* CBArcata = nullptr;

private:
  TDMImpl& m_dm;
};
