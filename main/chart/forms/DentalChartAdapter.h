/*
 * Passes the calls of the IDentalChart interface on to one TClinIEDBTerList, which holds the
 * state; the adapter keeps nothing but the pointer. Most calls go through unchanged, while
 * ApplyDisplaySettings() converts its argument and SetDataPreventivo() adds a reload.
 */
#pragma once
// Joins the dental-chart control to the data module: the chart window registers
// an adapter (TDMClt::RegisterDentalChart). Header only, so that lmchartwidgets
// needs no data module; the window that includes it links both.
#include "DMCltCartelle.h"
#include "ChartMarks.h"
#include "TClinIEDBTerList.h"

class TDentalChartAdapter : public IDentalChart {
public:
  // The pointer is neither checked nor deleted here: it must not be null, and the control must
  // outlive the use of the adapter.
  explicit TDentalChartAdapter(TClinIEDBTerList* chart) : m_chart(chart) {}
  TClinIEDBTerList* Chart() const { return m_chart; }

  void ActiveChangedSfondi() override { m_chart->ActiveChangedSfondi(); }
  void ResetPictureContainer() override { m_chart->ResetPictureContainer(); }
  void LoadPicture(const QString& name) override { m_chart->LoadPicture(name); }
  bool EnabledImg() const override { return m_chart->EnabledImg(); }
  void SetEnabledImg(bool on) override { m_chart->SetEnabledImg(on); }
  bool EnabledDib() const override { return m_chart->EnabledDib(); }
  void SetEnabledDib(bool on) override { m_chart->SetEnabledDib(on); }
  void BeginUpdate() override { m_chart->BeginUpdate(); }
  void EndUpdate() override { m_chart->EndUpdate(); }
  // The control receives settings computed from the dataset by ChartDisplaySettings(), so it does
  // not have to deal with the dataset itself.
  void ApplyDisplaySettings(const ds::DataSet& impClinica) override {
    m_chart->ApplyDisplaySettings(ChartDisplaySettings(impClinica));
  }
  void Reload() override { m_chart->Reload(); }
  bool FindRecord(const QString& zone, const QString& code) override { return m_chart->FindRecord(zone, code); }
  void AddSimbolo(int symbolId, const QString& zone, const QString& code, int rowId, const QPoint& point) override {
    m_chart->AddSimbolo(symbolId, zone, code, rowId, point);
  }
  void CreaCollection() override { m_chart->CreaCollection(); }
  void SetRefresh(bool on) override { m_chart->SetRefresh(on); }
  // The date is set first so that the reload already runs with it; in the other order the chart
  // would be loaded for the previous date.
  void SetDataPreventivo(const QDate& quoteDate) override {
    m_chart->SetQuoteDate(quoteDate);
    m_chart->Reload();
  }
  QStringList ZoneNames() const override { return m_chart->ZoneNames(); }

private:
  TClinIEDBTerList* m_chart;
};
