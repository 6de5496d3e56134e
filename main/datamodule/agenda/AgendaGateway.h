#pragma once
// TAgendaGateway: the main program's side of the appointment book. It loads
// libLMAgenda.so from the program's folder on first use, calls its entry
// ShowAgenda with the logged operator's values, and unloads it after kind 3.
// The data module (TDMClt) holds one and forwards AvviaAgenda to it.
#include <QString>
#include <functional>
#include <memory>

class TDMClt;
class QLibrary;

class TAgendaGateway {
public:
  using ShowAgendaFn = void (*)(int kind, bool readOnly, const char16_t* agenda, const char16_t* initials,
                                bool isAdmin);

  explicit TAgendaGateway(TDMClt& dm);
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

private:
  bool load();
  void unload();

  TDMClt& m_dm;
  std::unique_ptr<QLibrary> m_lib;
  ShowAgendaFn m_show = nullptr;
};
