#pragma once
// TModulesGateway: the chart libraries that run inside the chart host
// (orthodontics libLMOrtod.so through its delay-load table, aesthetic medicine
// libLMMedEstetica.so loaded anew at each opening), the switch of chart module a
// library asks for (CambiaModulo) and the drug handbook libLMProntuario.so, kept
// loaded only while it reports work in progress (5) until it posts 3474.
// Made once by the data module as its child; Of(dm) finds it. What it reads of the
// data module comes through a TModulesContext.
#include <QObject>
#include <QString>
#include <memory>

#include "ModulesContext.h"

class QLibrary;
class TDMClt;

class TModulesGateway : public QObject {
  Q_OBJECT
public:
  // A child of context.Owner().
  explicit TModulesGateway(std::unique_ptr<TModulesContext> context);
  ~TModulesGateway() override;
  // The data module's gateway, made over its context on first use (DMCltModulesContext.cpp).
  static TModulesGateway& Of(TDMClt& dm);
  TModulesContext& Context() { return m_dm; }

  // The commands that open the chart libraries (ModuleCommands.cpp).
  void BindCommands();
  void UpdateCommands();

  // ActionCartellaOrtod (2), ActionMedEstetica (7), ActionCartellaGnat (3).
  void AvviaModuloCartella(int tag);
  // Message 1042 of a chart library: show that folder in that module.
  void CambiaModulo(int folder, int module);
  // ActionProntuario: the patient's drug prescriptions; ActionProntuario1: the handbook.
  void ProntuarioPrescrizioni();
  void Prontuario();
  // Message 3474: the handbook's work ended; the library goes.
  void ProntuarioLiberaRisorse();
  bool ProntuarioLoaded() const;

  // "X.new" beside library replaces it: copied under a temporary name, renamed
  // over it, then the ".new" file deleted. A failing copy keeps the old library
  // and the ".new" file; false then.
  static bool ReplaceFromNew(const QString& library);
  // The operator code the libraries take: the logged operator's, else the practice's main one.
  static QString OperatorCode(TModulesContext& dm);
  // The chart that shows a folder of that module: an aesthetic folder (6) whose chart
  // window is not offered (its command hidden, as always outside a customised menu) is
  // shown by the aesthetic-medicine chart (7), on a dental installation as in the
  // aesthetic edition.
  static int ChartModule(TModulesContext& dm, int module);
  // Whether the chart of that module can open here (its command offered, its library
  // beside the program); otherwise the current chart stays and the user is told.
  static bool ChartAvailable(TModulesContext& dm, int module);
  // The same on the data module's own context.
  static QString OperatorCode(TDMClt& dm);
  static int ChartModule(TDMClt& dm, int module);
  static bool ChartAvailable(TDMClt& dm, int module);

private:
  void loadHandbook();
  void unloadHandbook();

  std::unique_ptr<TModulesContext> m_context;
  TModulesContext& m_dm;
  std::unique_ptr<QLibrary> m_estetica;
  std::unique_ptr<QLibrary> m_prontuario;
};
