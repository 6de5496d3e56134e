#pragma once
// TProgramsGateway: the commands of the data module that start the suite's other
// programs (summaries LMRiep, stock LMMagaz, file check LMFixFormato) and the
// outside programs and libraries beside the program (SMS, maintenance, updates,
// prescriptions ...). Made once by the data module as its child, on the context it
// implements (ProgramsContext.h); Of(dm) finds it.
#include <QObject>
#include <QString>
#include <QStringList>
#include <memory>

class TDMClt;
class TProgramsContext;

class TProgramsGateway : public QObject {
  Q_OBJECT
public:
  TProgramsGateway(QObject& owner, std::unique_ptr<TProgramsContext> context);
  ~TProgramsGateway() override;
  // The data module's gateway, made on first use (DMCltProgramsContext.cpp).
  static TProgramsGateway& Of(TDMClt& dm);

  void BindCommands();
  void UpdateCommands();

  // The summaries program's arguments: "1 0" (accounts, " /scad" for the due-date
  // schedule) or "0 1" (patients), with the logged operator's code.
  static QStringList RiepArguments(bool accounts, const QString& operatorCode, bool dueDates);
  // The mobile number as the SMS program takes it: no ".", "/" or Latin letters.
  static QString CleanMobile(const QString& number);

  void ActionRiepContExecute();
  void ActionStatAnExecute();
  void ActionMagazzinoExecute();
  void ActionSmsExecute();
  void ActionSMSAppExecute();
  void ActionUtilFormatoFileExecute();
  bool StartIfPresent(const QString& program);
  void ActionUtilUnisciFileExecute();
  void ActionLiveUpdateExecute();
  void ActionLiveUpdateHistoryExecute();
  void ActionPrescrizioniExecute();
  void ActionMarketingExecute();

private:
  // The summaries program is one copy: an existing window is brought forward.
  void startRiep(const QStringList& args);
  bool hasRight(int right) const;

  std::unique_ptr<TProgramsContext> m_context;
  TProgramsContext& m_dm;
};
