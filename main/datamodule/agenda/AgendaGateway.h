#pragma once
// TAgendaGateway: the main program's side of the appointment book. It loads
// libLMAgenda.so from the program's folder on first use, calls its entry
// ShowAgenda with the logged operator's values, and unloads it after kind 3.
// The data module (TDMClt) holds one and forwards AvviaAgenda to it; what the
// gateway reads of the data module comes through a TAgendaContext.
#include <QString>
#include <functional>
#include <memory>

#include "AgendaContext.h"
#include "AgendaText.h"

class TDMClt;
class QLibrary;
struct TMessage;

class TAgendaGateway {
public:
  using ShowAgendaFn = void (*)(int kind, bool readOnly, const char16_t* agenda, const char16_t* initials,
                                bool isAdmin);

  explicit TAgendaGateway(std::unique_ptr<TAgendaContext> context);
  // Over the data module's own context (made by the facade, DMCltAgendaContext.cpp).
  explicit TAgendaGateway(TDMClt& dm);
  // Binds the agenda commands (ActionAgenda, ActionAgendaApp, ActionAgendaMedico,
  // ActionAgPrest) and their update rules (AgendaCommands.cpp).
  void BindCommands();
  void UpdateCommands();
  ~TAgendaGateway();  // frees the window (kind 3) and unloads the library
  TAgendaGateway(const TAgendaGateway&) = delete;
  TAgendaGateway& operator=(const TAgendaGateway&) = delete;

  // Kind 1 shows the appointment book, 2 creates it hidden, 3 frees it and
  // unloads the library. Refused (nothing done) when the section's password is
  // not given; a library that cannot be loaded is reported and nothing is done.
  void AvviaAgenda(int kind);
  bool Loaded() const { return m_show != nullptr; }

  // What is passed to the library: the operator's rights, the one agenda he
  // may see, his initials. Without operator log-in: read/write, all agendas, administrator.
  struct TOperatorValues {
    bool readOnly = false;
    QString agenda;
    QString initials;
    bool isAdmin = true;
  };
  TOperatorValues OperatorValues() const;

  // The library's file (tests point it elsewhere).
  static QString LibraryPath();
  // The loaded library (loaded now when not yet); a failed load raises the
  // system's reason and the next call tries again.
  QLibrary& LoadAgendaLibrary();
  // An entry of the library; a missing one raises.
  void* GetAgendaEntry(const char* name);

  // --- the patient and treatment texts on the clipboard (also returned)
  QString TestoPazAgenda(const agendatext::TPaziente& paz);
  QString CopiaTestoPazAgenda(const agendatext::TPaziente& paz, const QString& agreement);
  // The current chart row (IBClin) proposed as an appointment.
  QString CopiaTestoPrestAgenda(const agendatext::TPaziente& paz);
  QString CopiaTestoPrestazioniAgenda(const agendatext::TPaziente& paz, const QString& descriptions, int minutes);
  // The loaded patient's values (IBAn); the agreement in CONVENZIONATO.
  agendatext::TPaziente CurrentPatient(QString* agreement = nullptr) const;

  // --- the commands
  void ActionAgendaExecute();
  void ActionAgendaAppExecute();
  void ActionAgendaMedicoExecute();
  void ActionAgPrestExecute();
  // The operator whose agenda "Agenda operatore" selects: the logged one, else the
  // open folder's, else the practice's main operator; SELECTAGENDA's lParam of it.
  QString AgendaOperatorCode() const;
  static qint64 SelectAgendaParam(const QString& code);

  // --- requests of the appointment book (AgendaRequests.cpp)
  void RicercaPerAgenda(TMessage& m);
  void RicercaInfoPerAgenda(TMessage& m);
  void NuovaPazDaAgenda(TMessage& m);
  void NuovaPrestDaAgenda(TMessage& m);
  void EmailDaAgenda(TMessage& m);
  void MostraDataConsegnaLab(TMessage& m);
  // The medical-history alert of a patient of a data file: the box, when any line.
  void AlertAnamnesi(int fileIndex, int patientCode, const QString& name);
  // The laboratory dates of the patient with that badge, as the box shows them.
  QString DateConsegnaLab(const QString& badge);

private:
  bool load();
  void unload();
  bool iconsInAgenda() const;
  void sendMail(const QString& recipient, const QStringList& attachments);

  std::unique_ptr<TAgendaContext> m_context;
  TAgendaContext& m_dm;
  std::unique_ptr<QLibrary> m_lib;
  ShowAgendaFn m_show = nullptr;
};
