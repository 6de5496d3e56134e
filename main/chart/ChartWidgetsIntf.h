#pragma once
// The chart widgets' container as the data module drives it (no widget header): the
// program's one TWidegtThumbnailCntr, registered by the chart windows' library at
// start; none until then (the data module's widget commands say so).
#include <QString>

class IWidgetContainer {
public:
  virtual ~IWidgetContainer() = default;
  // One widget window: dati is the picture path (autoId > 0), the memo text (0) or the
  // endodontic "Dati" XML text (-1); owner the form's name (empty: the chart form).
  // False when it could not be made.
  virtual bool CreaThumbNail(const QString& dati, int autoId, const QString& owner, int x, int y, bool isNuovo, int w,
                             int h, int color, bool minimized, bool fshow, bool fisvisible) = 0;
  // Something changed since the last load or save (clears the forced save).
  virtual bool IsDirty() = 0;
  // The folder's document; empty when there is nothing to keep.
  virtual QString SaveToXML() = 0;
  // Frees every widget and builds those of the document shown for curCartella.
  virtual void ReadFromXML(const QString& value, int curCartella) = 0;
  virtual void Clear() = 0;
  // The keyboard in the memo of the widget made last (nothing for other kinds).
  virtual void SetFocusMemo() = 0;
  virtual int Count() const = 0;
};

// The registered container, or nullptr.
IWidgetContainer* WidgetContainer();
void SetWidgetContainer(IWidgetContainer* container);
