#pragma once
// TSelGrafClinDlg: the library of chart backgrounds (SFONDI) by module. Choose mode
// ("Seleziona Grafico Cartella Clinica Corrente") returns the chosen name; edit mode
// ("Modifica Grafici Disponibili in Cartella Clinica") adds, replaces, deletes,
// renames, imports zones and exports backgrounds. The SQL is TBackgroundStore's.
#include <QDialog>
#include <QList>

#include "BackgroundStore.h"
#include "DMDialogs.h"

class QComboBox;
class QLabel;
class QPlainTextEdit;
class QPushButton;
class QWidget;
namespace imaging {
class ThumbView;
}

class TSelGrafClinDlg : public QDialog, public ISelGrafClinDialog {
  Q_OBJECT
public:
  explicit TSelGrafClinDlg(QWidget* parent = nullptr);

  QString NOME;
  int MODULO = 0;
  QWidget* PanelModulo;
  QComboBox* ComboModuli;
  imaging::ThumbView* ImageEnMView1;
  QPushButton *BtnOK, *BtnCancel, *BtnAggiungi, *BtnCambia, *BtnElimina, *BtnRinomina, *BtnZone, *BtnEsporta;
  QWidget* PanelZone;         // "Zone Sensibili"
  QPlainTextEdit* MemoZone;   // the zones of the selected background
  QPushButton *BtnZoneSalva, *BtnZoneAnnulla;

  // ISelGrafClinDialog
  void NascondiBtnEdit(bool visible) override;
  void SetModulo(int module) override { MODULO = module; }
  void SetGrafico(const QString& current) override { NOME = current; }
  void ShowPanel3() override;
  bool Execute() override;
  QString Nome() const override { return NOME; }

  // The showing steps: modules, then the thumbnails of MODULO, the preset selected.
  void Mostra();
  QString Selected() const;  // the selected thumbnail's name, empty when none
  void Select(const QString& name);
  // The commands (the file and name questions through the prompter).
  void Aggiungi();
  void Cambia();
  void Elimina();
  void Rinomina();
  void Zone();
  void Esporta();
  void accept() override;

protected:
  void showEvent(QShowEvent* e) override;

private:
  void Run(const std::function<void()>& command);
  void ShowZonesOfSelected();
  static QByteArray Jpeg(const QString& file);
  static QImage Thumbnail(const QByteArray& picture, const QSize& box);
  chart::TBackgroundStore m_store;
  QList<chart::TBackground> m_rows;
  bool m_shown = false, m_zonesBar = false;
};

void RegisterSelGrafClinDialog();
