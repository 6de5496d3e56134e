#pragma once
// TAnamMobileDlg "Personalizzazione Compilazione Mobile": the tablet
// questionnaire's question list (IMP_MODULE row 26) edited beside the designed
// pages: questions added from the controls, texts, follow-ups, order, JSON
// export and import, the welcome text. BtnSaveClick also serves the settings
// dialog unseen (the signature question follows "Per l'Anamnesi").
#include <QDialog>
#include <QPointer>
#include <functional>

#include "AnamMobileList.h"

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QPlainTextEdit;
class QPushButton;
class QTabWidget;
class QToolButton;
class TDMClt;

class TAnamMobileDlg : public QDialog {
  Q_OBJECT
public:
  explicit TAnamMobileDlg(TDMClt& dm, QWidget* parent = nullptr);
  ~TAnamMobileDlg() override;

  TListaDomande Lista;
  bool isDirty = false;
  QTabWidget *PageControlMain, *PageControl1;
  QListWidget* ListBoxDomande;
  QLabel *LabelCampo, *LabelCollegata;
  QLineEdit* EditDomanda;
  QComboBox *ComboTipo, *ComboCollegata;
  QCheckBox* CheckBoxFirma;
  QToolButton *BtnScollega, *BtnSu, *BtnGiu, *BtnElimina;
  QPushButton *BtnSave, *BtnEsporta, *BtnImporta, *BtnRipristina, *BtnSalvaIntro, *BtnChiudi;
  QPlainTextEdit* MemoIntro;

  void BtnSaveClick();
  void Esporta();
  void Importa();
  void Ripristina();
  void SalvaIntro();
  void AggiungiPerMobile(QWidget* C);
  void ControlClicked(QWidget* C);
  void Seleziona(int index);
  void Collega(int index);
  void Scollega();
  void Sposta(int delta);
  void Elimina();
  QWidget* ControlOf(const QString& column) const;
  QList<QWidget*> DataControls() const;

protected:
  void showEvent(QShowEvent* e) override;
  void closeEvent(QCloseEvent* e) override;
  void reject() override;
  bool eventFilter(QObject* o, QEvent* e) override;

private:
  void fillBoxes();
  void colour(QWidget* w, const QColor& c);
  void uncolour();
  void loadPages();
  void showIntro();
  TDMClt& m_dm;
  bool m_listUnreadable = false;
  bool m_shown = false;
  bool m_introShown = false;
  bool m_filling = false;
  QList<QPointer<QWidget>> m_coloured;
};
