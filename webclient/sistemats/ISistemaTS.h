#pragma once
// The health-expense transmission library's operations object, as the host sees it.
//
// libQSSistemaTS.so exports  extern "C" ISistemaTS* GetSistemaTS();
// which hands out a new object on every call; the host never frees it. The table of
// virtual operations holds exactly the 15 operations below, from slot 0 in this
// order: keep the order when adding to the class. JSON arguments are handles of the
// JSON object model; a result variable is assigned when the operation answers.
//
// Answers of the relay: {"codice": n, "response_message": text, "dati": [...]};
// "codice" above 10 is a refusal, 10 and below success.
#include <QString>

#include "Json.h"

class ISistemaTS {
public:
  virtual QString ServerHost() = 0;                                                          // 0
  virtual void RecoverLogin(json::Object& result) = 0;                                       // 1
  virtual void RegisterPractice(json::Object str, json::Object& result) = 0;                 // 2
  virtual void CloseAccount(json::Object str, json::Object& result) = 0;                     // 3
  virtual void GetAccountData(json::Object str, json::Object& result) = 0;                   // 4
  virtual void SaveAccountData(json::Object str, json::Object& result) = 0;                  // 5
  virtual int NewCompilation(json::Object str) = 0;                                          // 6
  virtual void CreateExpenses(json::Object str, const QString& mode, json::Object& result) = 0;  // 7
  virtual void ListExpenses(json::Object str, json::Object& result) = 0;                     // 8
  virtual void DeleteCompilation(json::Object str, json::Object& result) = 0;                // 9
  virtual void SendExpense(json::Object str, json::Object& result) = 0;                      // 10
  virtual void ReadExpenseLog(json::Object str, json::Object& result) = 0;                   // 11
  virtual void ShowOutcome(json::Object str) = 0;                                            // 12
  virtual void ReadOutcome(json::Object str, json::Object& result) = 0;                      // 13
  virtual bool CheckCredentials(json::Object str) = 0;                                       // 14

protected:
  ~ISistemaTS() = default;  // never freed through this interface
};

using TGetSistemaTS = ISistemaTS* (*)();
inline constexpr const char* kSistemaTSLibrary = "QSSistemaTS";  // libQSSistemaTS.so
inline constexpr const char* kSistemaTSExport = "GetSistemaTS";
