#pragma once
// TAnalisiListiniFrm "Analisi Economica Listini" (tag 22): each code of one price list
// weighed against its fixed and variable costs and margins over the period, in a banded
// grid whose "Grafico" cell draws the shares of the price. TBandHeader draws the bands
// over the grid's columns; PaintGrafico draws one "Grafico" cell.
#include <QStyledItemDelegate>
#include <QWidget>

#include "PriceListAnalysis.h"
#include "Report.h"
#include "RiepForm.h"

class QCheckBox;
class QComboBox;

// Band captions over groups of a grid's columns, following their widths and order.
class TBandHeader : public QWidget {
  Q_OBJECT
public:
  struct Band {
    QString caption;
    QStringList fields;
  };
  TBandHeader(ui::TGridView* view, const QList<Band>& bands, QWidget* parent = nullptr);
  // Each band's span in this widget's coordinates (empty when none of its columns shows).
  QList<QPair<int, int>> Spans() const;

protected:
  void paintEvent(QPaintEvent*) override;

private:
  ui::TGridView* m_view;
  QList<Band> m_bands;
};

// Algorithm of the "Grafico" cell: false (nothing drawn) when both shares are 0 or the
// cell has no width; otherwise green for the margin, red from the left edge for the
// fixed costs, blue right after it for the variable costs.
bool PaintGrafico(QPainter& p, const QRect& cell, double percOrario, double percCosti);

class TGraficoDelegate : public QStyledItemDelegate {
public:
  TGraficoDelegate(ui::TGridView* view, ds::DataSet* table, QObject* parent);
  void paint(QPainter* p, const QStyleOptionViewItem& option, const QModelIndex& index) const override;

private:
  ui::TGridView* m_view;
  ds::DataSet* m_table;
};

class TAnalisiListiniFrm : public TRiepForm {
  Q_OBJECT
public:
  explicit TAnalisiListiniFrm(QWidget* parent = nullptr);
  ~TAnalisiListiniFrm() override;
  void Avvia() override;
  void PrepareReport() override;
  void ComboListinoCloseUp();
  void CheckBox2Click();
  void Localize() {}
  QString Periodo() const;

  TPriceListAnalysis analysis;
  QComboBox* ComboListino;
  QCheckBox *CheckBox1, *CheckBox2;
  ui::TGridView* cxGridAEM1;
  TBandHeader* Bands;
  rpt::Report frxReport1;
};
