#pragma once
// Small builders the pages share: a grid over a dataset model that moves the
// dataset with the selection, and a named button with its hint.
#include <QString>
#include <functional>

class QPushButton;
class QTableView;
class QWidget;
namespace ds {
class DataSetModel;
}

namespace settingsdlg {
QTableView* MakeGrid(const QString& name, ds::DataSetModel* model, QWidget* parent);
QPushButton* MakeButton(const QString& name, const QString& text, const QString& hint, QWidget* parent);
// Runs a handler of a control; an error it raises is shown, the dialog stays.
void RunGuarded(const std::function<void()>& handler);
}  // namespace settingsdlg
