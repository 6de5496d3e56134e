#pragma once
// The calendar and contacts connector library (libLMAgGoogle.so beside the
// program), loaded on first use and kept until the loader is destroyed. The
// settings dialog's agenda page and the appointment book both call it through
// this one loader; each entry is looked up by name on every call.
#include <QString>
#include <memory>

class QLibrary;

// The synchronisation window's close notification: owner is the pointer given to
// Sincronizza, senderTag 1 when a synchronisation ran while it was open; the
// callee sets *closeAction (2: the window frees itself).
extern "C" {
typedef void (*TSincronizzaClose)(void* owner, int senderTag, int* closeAction);
// void Sincronizza(const char16_t* fileOpen, const char16_t* listaFile,
//                  TSincronizzaClose onClose, void* owner);  returns at once
typedef void (*TSincronizzaEntry)(const char16_t*, const char16_t*, TSincronizzaClose, void*);
}

class TAgGoogleLib {
public:
  TAgGoogleLib();
  ~TAgGoogleLib();  // unloads
  static QString FileName();  // programFolder()/libLMAgGoogle.so
  // Throws lm::Error "Impossibile aprire libLMAgGoogle.so" when it cannot be loaded.
  void Load();
  bool Loaded() const;
  // void entry(): false when the entry is missing.
  bool Call(const char* entry);
  // void entry(const char16_t* text): the text as zero-terminated UTF-16.
  bool Call(const char* entry, const QString& text);
  // Sincronizza; throws "Funzione Sincronizza non trovata in  libLMAgGoogle.so" when missing.
  void Sincronizza(const QString& fileOpen, const QString& listaFile, TSincronizzaClose onClose, void* owner);

private:
  std::unique_ptr<QLibrary> m_lib;
};
