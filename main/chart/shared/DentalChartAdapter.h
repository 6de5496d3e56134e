/*
 * Lets code that knows only the IDentalChart interface drive a TClinIEDBTerList. The overrides
 * hand their arguments and results straight through, except two: ApplyDisplaySettings first turns
 * the settings dataset into the value the widget takes, and SetDataPreventivo follows the new date
 * with a reload. The adapter has no state but the widget pointer, so whatever it reports is the
 * widget's own current state.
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
  // The pointer is kept as given, neither checked nor owned: the widget must not be null and must
  // outlive the adapter, since the overrides dereference it directly.
  explicit TDentalChartAdapter(TClinIEDBTerList* chart) : m_chart(chart) {}
  TClinIEDBTerList* Chart() const { return m_chart; }

  void ActiveChangedSfondi() override { m_chart->ActiveChangedSfondi(); }
  void ResetPictureContainer() override { m_chart->ResetPictureContainer(); }
  bool EnabledImg() const override { return m_chart->EnabledImg(); }
  void SetEnabledImg(bool on) override { m_chart->SetEnabledImg(on); }
  bool EnabledDib() const override { return m_chart->EnabledDib(); }
  void SetEnabledDib(bool on) override { m_chart->SetEnabledDib(on); }
  void BeginUpdate() override { m_chart->BeginUpdate(); }
  void EndUpdate() override { m_chart->EndUpdate(); }
  // The dataset is read here by ChartDisplaySettings, so the widget receives ready settings and
  // this call does not hand it a dataset.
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
  // The date goes in before the reload, so that the reload already runs with the new one; in the
  // other order the chart would still show the state for the old date.
  void SetDataPreventivo(const QDate& quoteDate) override {
    m_chart->SetQuoteDate(quoteDate);
    m_chart->Reload();
  }
  QStringList ZoneNames() const override { return m_chart->ZoneNames(); }
  bool SetPictureContainer(const QString& file) override { return m_chart->SetPictureContainer(file); }
  void SetPictureId(int id) override { m_chart->SetPictureId(id); }
  int PictureId() const override { return m_chart->PictureId(); }
  void SetPicturePos(const QPoint& pos) override { m_chart->SetPicturePos(pos); }
  QPoint PicturePos() const override { return m_chart->PicturePos(); }
  void SetInitPictureOpacity(int opacity) override { m_chart->SetInitPictureOpacity(opacity); }
  int PictureOpacity() const override { return m_chart->PictureOpacity(); }
  void SetShowPictureContainer(bool on) override { m_chart->SetShowPictureContainer(on); }
  bool PictureShown() const override { return m_chart->PictureShown(); }
  void ResizePictureContainer(bool zoomIn) override { m_chart->ResizePictureContainer(zoomIn); }
  QImage CreaPicture() const override { return m_chart->CreaPicture(); }
  bool GetDiagPazExists() const override { return m_chart->GetDiagPazExists(); }
  bool GetDiagPazVisible() const override { return m_chart->GetDiagPazVisible(); }
  void SetDiagPazVisible(bool on) override { m_chart->SetDiagPazVisible(on); }

private:
  TClinIEDBTerList* m_chart;
};
