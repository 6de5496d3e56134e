#pragma once
// "Seleziona Dieta": a previous diet of the patient or a model diet chosen from a
// list; "Modelli di diete" also makes, changes and deletes the model diets (each in
// the diet form in model mode).
#include <QDialog>
#include <QList>
#include <QPair>

class QListWidget;
class QPushButton;
class TCartelleEstetica;
namespace ds {
class MemDataSet;
class SqlDataSet;
}  // namespace ds

class TEsteticaDieteSelDlg : public QDialog {
public:
  TEsteticaDieteSelDlg(TCartelleEstetica& chart, QWidget* parent);

  int tipo = 0;  // 0 previous diets, 1 manage the models, 2 choose a model
  ds::SqlDataSet* dsdiete = nullptr;    // IMP_MODULE on ID 13
  ds::MemDataSet* dsalimenti = nullptr;  // the food catalogue

  QListWidget* ListBox1;
  QPushButton *BtNuova, *BtElimina, *BtModifica, *BtOk, *BtAnnulla, *BtAlimenti;

  void Riempi(const QList<QPair<QString, int>>& voci, int scelta);  // items (text, number), the chosen one selected
  int Scelta() const;  // the selected item's number, 0 none
  QList<QPair<QString, int>> Voci() const;
  int NuovoProgressivo() const;

  void Nuova();     // "+"
  void Modifica();  // ":.:"
  void Elimina();   // "-"
  void done(int r) override;

protected:
  void showEvent(QShowEvent* e) override;

private:
  void ModelloNelForm(int numero);  // 0: a new model
  TCartelleEstetica& m_chart;
};

bool ApriSelezioneDieta(TCartelleEstetica& chart);
